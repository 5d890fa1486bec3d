#pragma once
// Resizing RGBA images: area averaging when shrinking, bilinear when growing, both on
// premultiplied colours so that transparent pixels do not bleed dark fringes into the edges.

#include <cstdint>

#include "shell/common/image.h"

namespace qv::platform {

shell::Image resize_image(const shell::Image& source, std::uint32_t width, std::uint32_t height);

}  // namespace qv::platform
