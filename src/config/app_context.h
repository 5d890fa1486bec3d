#pragma once
// The application context: everything the shell needs to run this application that is fixed
// when the program is built. Made once, on the context thread, by build_context; then moved to
// the shell, which only reads it (from any thread, without locks: nothing changes it).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "config/allowed_commands.h"
#include "config/build_settings.h"
#include "config/bundle_settings.h"
#include "config/context_failure.h"
#include "config/identity.h"
#include "config/security_settings.h"
#include "config/window_settings.h"
#include "shell/acl/authority.h"
#include "shell/assets/asset_table.h"
#include "shell/common/image.h"
#include "shell/common/semver.h"

namespace qv::config {

// The configuration's tray icon: absent in this application (the launcher makes its own).
struct TrayIconSettings {
  std::optional<std::string> id;
  std::filesystem::path icon_path;
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
};

struct ApplicationSettings {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  bool global_api_injected = false;  // the shell's global script object in every page
  bool macos_private_api = false;
  bool with_global_shell = false;
};

struct AppConfiguration {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  ApplicationSettings application;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, std::string> plugin_settings;  // plugin name -> settings document (JSON)
};

struct PackageMetadata {
  std::string name;
  shell::SemVer version;
  std::string_view authors;      // constant text of the program
  std::string_view description;  // constant text of the program
  std::string_view module_name;  // constant text of the program
};

struct AppContext {
  AppConfiguration config;
  std::unique_ptr<shell::assets::AssetTable> assets;  // the embedded assets, moved in unchanged
  std::optional<shell::Image> default_window_icon;    // absent when the icon could not be loaded
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<shell::Image> tray_icon_image;
  PackageMetadata package;
  shell::acl::CommandAuthority authority;
  std::optional<std::vector<std::string_view>> plugin_scripts;  // constant page scripts
};

// The body of the context thread: takes the embedded asset table by value and returns the
// finished context. `where` is the launcher's call; a compiled-in value that does not parse
// throws ContextBuildFailure naming it (the thread ends; the run step exits with 101).
AppContext build_context(shell::assets::AssetTable assets,
                         std::source_location where = std::source_location::current());

// The context in one straight pass from the compiled-in values.
AppContext generated_context(shell::assets::AssetTable assets, const std::source_location& where);

// The compiled-in texts that the build parses. Tests hand in others to reach the failures.
struct CompiledInputs {
  std::string_view dev_url = kDevUrl;
  std::string_view version = kVersionText;
  std::string_view window_pattern = kMainWindowPattern;
};
AppContext generated_context_from(shell::assets::AssetTable assets, const CompiledInputs& inputs,
                                  const std::source_location& where);

}  // namespace qv::config
