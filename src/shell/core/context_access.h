#pragma once
// The fields of the application context that the shell reads, in one place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/page_command.h"
#include "shell/backend.h"
#include "shell/context/app_context.h"

namespace qv::shell::core {

const std::vector<shell::context::WindowSettings>& configured_windows(
    const shell::context::AppContext& ctx);
bool created_at_start(const shell::context::WindowSettings& window);
std::string label_of(const shell::context::WindowSettings& window);
// The window's first address: an application path becomes the own origin's address of it.
std::string start_url_of(const shell::context::WindowSettings& window, const Backend& backend);

std::string package_name(const shell::context::AppContext& ctx);
std::string package_version(const shell::context::AppContext& ctx);
std::string identifier(const shell::context::AppContext& ctx);
const std::optional<Image>& default_window_icon(const shell::context::AppContext& ctx);

void setup_assets(const shell::context::AppContext& ctx);
std::optional<BackendEvents::Asset> serve_asset(const shell::context::AppContext& ctx,
                                                std::string_view path);

const acl::CommandAuthority& authority(const shell::context::AppContext& ctx);
// The front-end address when the configuration's front end is an address; none for a folder.
std::optional<acl::PageAddress> frontend_address(const shell::context::AppContext& ctx);

}  // namespace qv::shell::core
