// The assembly of the application context: one straight pass, in this order: identity, window,
// application section, build and bundle sections, plugin settings, assets, default window icon,
// package metadata, permission manifests, command table, authority.

#include <utility>

#include "config/app_context.h"
#include "config/permission_manifests.h"
#include "platform/icon/default_window_icon.h"

namespace qv::config {

using shell::context::AndroidBundleSettings;
using shell::context::AppConfiguration;
using shell::context::AppContext;
using shell::context::FrontendDist;
using shell::context::PackageMetadata;

// The straight pass also fixes the failure order: a bad development address throws before the
// version is parsed, and a bad version throws before the window pattern is compiled. So a test
// that breaks several inputs sees only the first failure.
AppContext generated_context_from(shell::assets::AssetTable assets, const CompiledInputs& inputs,
                                  const std::source_location& where) {
  AppConfiguration config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersionText);
  config.identifier = std::string(kIdentifier);

  // Exactly one window is pushed, so reserving one slot is enough.
  config.application.windows.reserve(1);
  config.application.windows.push_back(main_window_settings());

  auto dev_url = shell::parse_url(inputs.dev_url);
  // fail_context_build is noreturn and always throws, so the move out of dev_url below runs only
  // on a parsed value.
  if (!dev_url) {
    fail_context_build("the development address \"" + std::string(inputs.dev_url) +
                           "\" is not a URL: " + dev_url.error().message,
                       where);
  }
  config.build.dev_url = std::move(dev_url).value();
  config.build.frontend_dist = FrontendDist(std::filesystem::path(kFrontendDistFolder));

  config.bundle.icons = kBundleIcons;
  config.bundle.android = AndroidBundleSettings{24, std::nullopt, false};

  // The table is moved onto the heap, and the context takes ownership of that box.
  auto boxed_assets = std::make_unique<shell::assets::AssetTable>(std::move(assets));
  // The icon stays optional: an empty result is passed into the context as is, not treated as a
  // failure.
  std::optional<shell::Image> icon = platform::load_default_window_icon();

  auto version = shell::parse_semver(inputs.version);
  if (!version) {
    fail_context_build("the package version \"" + std::string(inputs.version) +
                           "\" is not a semantic version: " + version.error().message,
                       where);
  }
  PackageMetadata package{std::string(kProductName), std::move(version).value(), kAuthors,
                          kDescription, kModuleName};

  shell::acl::PermissionManifests manifests = build_permission_manifests();
  shell::acl::ResolvedPermissions resolved;
  // build_allowed_commands throws ContextBuildFailure naming `where` if the pattern does not
  // compile. Then no manifests or authority reach the caller.
  resolved.allowed_commands = build_allowed_commands(inputs.window_pattern, where);
  shell::acl::CommandAuthority authority =
      shell::acl::build_command_authority(std::move(manifests), std::move(resolved));

  // Positional aggregate initialisation: the order must match AppContext's fields, and each
  // std::nullopt slot is left empty.
  return AppContext{std::move(config), std::move(boxed_assets), std::move(icon),      std::nullopt,
                    std::nullopt,      std::move(package),      std::move(authority), std::nullopt};
}

AppContext generated_context(shell::assets::AssetTable assets, const std::source_location& where) {
  // A default CompiledInputs carries kDevUrl, kVersionText and kMainWindowPattern, so the
  // application always parses its compiled-in values.
  return generated_context_from(std::move(assets), CompiledInputs{}, where);
}

AppContext build_context(shell::assets::AssetTable assets, std::source_location where) {
  // `where` defaults at the declaration to the caller's source location, so failures name the
  // launcher's call rather than this function.
  return generated_context(std::move(assets), where);
}

}  // namespace qv::config
