/*
 * Thin readers over the application context, so the shell's core reads windows, package data,
 * assets and the command authority in one place. Most return a stored field as it is. Assets and
 * the front-end address are optional and yield nothing when absent.
 */
#include "shell/core/context_access.h"

#include <variant>

namespace qv::shell::core {

const std::vector<shell::context::WindowSettings>& configured_windows(
    const shell::context::AppContext& ctx) {
  return ctx.config.application.windows;
}

bool created_at_start(const shell::context::WindowSettings& window) {
  return window.create;
}

std::string label_of(const shell::context::WindowSettings& window) {
  return window.label;
}

std::string start_url_of(const shell::context::WindowSettings& window, const Backend& backend) {
  // The external address is used only when it is really present. Otherwise, including an External
  // kind with no address, the app path becomes an own-origin address with forward slashes.
  if (window.url.kind == shell::context::WindowUrl::Kind::External && window.url.external) {
    return window.url.external->text;
  }
  return backend.own_origin_url(window.url.app_path.generic_string());
}

std::string package_name(const shell::context::AppContext& ctx) {
  return ctx.package.name;
}
std::string package_version(const shell::context::AppContext& ctx) {
  return ctx.package.version.to_string();
}
std::string identifier(const shell::context::AppContext& ctx) {
  return ctx.config.identifier;
}

const std::optional<Image>& default_window_icon(const shell::context::AppContext& ctx) {
  return ctx.default_window_icon;
}

void setup_assets(const shell::context::AppContext& ctx) {
  if (ctx.assets) ctx.assets->setup();
}

std::optional<BackendEvents::Asset> serve_asset(const shell::context::AppContext& ctx,
                                                std::string_view path) {
  // With no asset store, no own-origin content is served; the same holds when the store finds
  // nothing at the path.
  if (!ctx.assets) return std::nullopt;
  auto served = ctx.assets->serve(path);
  if (!served) return std::nullopt;
  return BackendEvents::Asset{std::move(served->bytes), std::string(served->mime_type)};
}

const acl::CommandAuthority& authority(const shell::context::AppContext& ctx) {
  return ctx.authority;
}

std::optional<acl::PageAddress> frontend_address(const shell::context::AppContext& ctx) {
  const auto& dist = ctx.config.build.frontend_dist;
  if (!dist) return std::nullopt;
  // The front end is either a Url or a folder; get_if picks the Url alternative without throwing.
  const auto* url = std::get_if<Url>(&*dist);
  if (url == nullptr) return std::nullopt;  // a folder: the own origin is the base
  return acl::PageAddress{url->scheme, url->host, url->port, url->text};
}

}  // namespace qv::shell::core
