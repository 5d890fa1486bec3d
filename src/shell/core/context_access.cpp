#include "shell/core/context_access.h"

#include <variant>

namespace qv::shell::core {

const std::vector<config::WindowSettings>& configured_windows(const config::AppContext& ctx) {
  return ctx.config.application.windows;
}

bool created_at_start(const config::WindowSettings& window) {
  return window.create;
}

std::string label_of(const config::WindowSettings& window) {
  return window.label;
}

std::string start_url_of(const config::WindowSettings& window, const Backend& backend) {
  if (window.url.kind == config::WindowUrl::Kind::External && window.url.external) {
    return window.url.external->text;
  }
  return backend.own_origin_url(window.url.app_path.generic_string());
}

std::string package_name(const config::AppContext& ctx) {
  return ctx.package.name;
}
std::string package_version(const config::AppContext& ctx) {
  return ctx.package.version.to_string();
}
std::string identifier(const config::AppContext& ctx) {
  return ctx.config.identifier;
}

const std::optional<Image>& default_window_icon(const config::AppContext& ctx) {
  return ctx.default_window_icon;
}

void setup_assets(const config::AppContext& ctx) {
  if (ctx.assets) ctx.assets->setup();
}

std::optional<BackendEvents::Asset> serve_asset(const config::AppContext& ctx,
                                                std::string_view path) {
  if (!ctx.assets) return std::nullopt;
  auto served = ctx.assets->serve(path);
  if (!served) return std::nullopt;
  return BackendEvents::Asset{std::move(served->bytes), std::string(served->mime_type)};
}

const acl::CommandAuthority& authority(const config::AppContext& ctx) {
  return ctx.authority;
}

std::optional<acl::PageAddress> frontend_address(const config::AppContext& ctx) {
  const auto& dist = ctx.config.build.frontend_dist;
  if (!dist) return std::nullopt;
  const auto* url = std::get_if<Url>(&*dist);
  if (url == nullptr) return std::nullopt;  // a folder: the own origin is the base
  return acl::PageAddress{url->scheme, url->host, url->port, url->text};
}

}  // namespace qv::shell::core
