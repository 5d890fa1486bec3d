#pragma once
// The default window icon: the executable's application icon (id 32512) at the system's icon
// size, as RGBA pixels. Used for the window and, by the launcher, the notification-area icon.

#include <functional>
#include <optional>
#include <string_view>

#include "platform/icon/icon_resource.h"
#include "shell/common/image.h"

namespace qv::platform {

// Where a failure is reported. An empty sink records nothing: that is the application's own
// setting, since it installs no log.
using WarningSink = std::function<void(std::string_view)>;

// Nothing when the resource is missing or cannot be decoded; never a failure of its own.
std::optional<shell::Image> load_default_window_icon();
std::optional<shell::Image> load_default_window_icon(const WarningSink& warn);

// The same with the system's answers given: `system_size` as the system reported it (0 or less
// means 32) and the resource as found. On failure it reports exactly one warning:
// "failed to load the default window icon from the application icon resource: <error>".
std::optional<shell::Image> load_default_window_icon_from(int system_size,
                                                          std::optional<IconResource> resource,
                                                          const WarningSink& warn);

}  // namespace qv::platform
