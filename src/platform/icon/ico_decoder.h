#pragma once
// Reads icon groups in the .ico layout: a directory of images, each an uncompressed 32-bit
// device-independent bitmap (BGRA rows bottom-up, then a 1-bit transparency mask). Images of
// other depths and PNG-compressed images are refused with an error. Every offset and size is
// checked against the data, so damaged input gives an error, never a read out of bounds.

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "shell/common/image.h"

namespace qv::platform {

struct IcoImageInfo {
  std::uint32_t width = 0;  // pixels, from the directory (a stored 0 means 256)
  std::uint32_t height = 0;
  std::uint16_t bit_count = 0;
  std::span<const std::uint8_t> data;  // the image's bytes inside the group
};

// The directory, in stored order.
Result<std::vector<IcoImageInfo>> read_ico_directory(std::span<const std::uint8_t> ico);

// One image as RGBA, rows top to bottom.
Result<shell::Image> decode_ico_image(const IcoImageInfo& image);

// The image that best serves `width` x `height`, decoded and resized to exactly that size: an
// image of that size if there is one, else the smallest larger one, else the largest.
Result<shell::Image> decode_icon_at_size(std::span<const std::uint8_t> ico, std::uint32_t width,
                                         std::uint32_t height);

}  // namespace qv::platform
