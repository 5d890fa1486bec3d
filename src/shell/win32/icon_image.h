#pragma once
// Icons made from the shell's RGBA images, for windows and the notification area.

#include "base/result.h"
#include "shell/common/image.h"
#include "shell/win32/owned_handle.h"

namespace qv::shell::win32 {

// An icon of `size` x `size` physical pixels showing `image` (resized when its size differs),
// with its alpha channel. An error when the image is unusable or the system refuses.
Result<OwnedIcon> icon_from_image(const Image& image, int size);

// The image is one that icon_from_image accepts: a non-empty size, at most 4096 pixels a side,
// and four bytes a pixel.
bool usable_icon_image(const Image& image);

}  // namespace qv::shell::win32
