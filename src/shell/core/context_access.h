#pragma once
// The fields of the application context that the shell reads, in one place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "shell/acl/page_command.h"
#include "shell/backend.h"

namespace qv::shell::core {

const std::vector<config::WindowSettings>& configured_windows(const config::AppContext& ctx);
bool created_at_start(const config::WindowSettings& window);
std::string label_of(const config::WindowSettings& window);
// The window's first address: an application path becomes the own origin's address of it.
std::string start_url_of(const config::WindowSettings& window, const Backend& backend);

std::string package_name(const config::AppContext& ctx);
std::string package_version(const config::AppContext& ctx);
std::string identifier(const config::AppContext& ctx);
const std::optional<Image>& default_window_icon(const config::AppContext& ctx);

void setup_assets(const config::AppContext& ctx);
std::optional<BackendEvents::Asset> serve_asset(const config::AppContext& ctx,
                                                std::string_view path);

const acl::CommandAuthority& authority(const config::AppContext& ctx);
// The front-end address when the configuration's front end is an address; none for a folder.
std::optional<acl::PageAddress> frontend_address(const config::AppContext& ctx);

}  // namespace qv::shell::core
