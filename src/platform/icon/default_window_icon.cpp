/*
 * Loads the application icon at the system's size. The two public overloads gather the system's
 * answers and pass them to load_default_window_icon_from. That function turns every failure into
 * one warning and an empty result.
 */
#include "platform/icon/default_window_icon.h"

#include <cstdint>
#include <string>

#include "platform/icon/ico_decoder.h"

namespace qv::platform {
namespace {

// A system never asks for more; a larger answer would only make a huge allocation.
constexpr std::uint32_t kLargestIconSize = 1024;

}  // namespace

std::optional<shell::Image> load_default_window_icon() {
  // With an empty sink, failures are dropped without a word.
  return load_default_window_icon(WarningSink{});
}

std::optional<shell::Image> load_default_window_icon(const WarningSink& warn) {
  return load_default_window_icon_from(system_icon_size(), find_icon_resource(kApplicationIconId),
                                       warn);
}

std::optional<shell::Image> load_default_window_icon_from(int system_size,
                                                          std::optional<IconResource> resource,
                                                          const WarningSink& warn) {
  // A reported size of 0 or less becomes 32: -5 gives 32, while 48 stays 48.
  const auto size = static_cast<std::uint32_t>(system_size > 0 ? system_size : 32);
  // Each failure leaves the lambda as an error, so the single warning below covers all of them.
  auto icon = [&]() -> Result<shell::Image> {
    // Checked first, so a size such as 4096 fails before any pixels are allocated.
    if (size > kLargestIconSize) {
      return fail("icon size " + std::to_string(size) + " is out of range");
    }
    if (!resource) {
      return fail("the executable has no icon resource " + std::to_string(kApplicationIconId));
    }
    // The request is square: width and height are both the system size.
    return decode_icon_at_size(resource->bytes, size, size);
  }();
  if (!icon) {
    // An empty std::function tests false, so nothing is called.
    if (warn) {
      warn("failed to load the default window icon from the application icon resource: " +
           icon.error().message);
    }
    return std::nullopt;
  }
  return std::move(icon).value();
}

}  // namespace qv::platform
