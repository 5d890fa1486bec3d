#pragma once
// This application's bundle icons: constant text that the bundle settings refer to.

#include <array>
#include <string_view>

#include "shell/context/bundle_settings.h"

namespace qv::config {

inline constexpr std::array<std::string_view, 5> kBundleIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
    "icons/icon.icns", "icons/icon.ico",
};

}  // namespace qv::config
