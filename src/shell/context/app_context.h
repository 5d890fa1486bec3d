#pragma once
// The application context: everything the shell needs to run this application that is fixed
// when the program is built. Made once, before the shell starts, and then moved to the shell,
// which only reads it (from any thread, without locks: nothing changes it).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/authority.h"
#include "shell/assets/asset_table.h"
#include "shell/common/image.h"
#include "shell/common/semver.h"
#include "shell/context/build_settings.h"
#include "shell/context/bundle_settings.h"
#include "shell/context/security_settings.h"
#include "shell/context/window_settings.h"

namespace qv::shell::context {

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

}  // namespace qv::shell::context
