/*
 * Decodes .ico groups. read_ico_directory checks the header and turns each 16-byte entry into an
 * IcoImageInfo whose bytes are a span into the input. decode_ico_image turns one image into
 * top-down RGBA. decode_icon_at_size picks one image, decodes it and resizes it when its size
 * differs. The spans borrow the input, so the input must outlive the directory.
 */
#include "platform/icon/ico_decoder.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/icon/image_resize.h"

namespace qv::platform {
namespace {

// A group starts with a 6-byte header (reserved, type, count), then 16 bytes for each entry.
constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kDirectoryEntry = 16;
constexpr std::size_t kInfoHeader = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kBiRgb = 0;

// Every field is little-endian.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int32_t i32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(u32(b, at));
}

std::string size_text(const IcoImageInfo& image) {
  return std::to_string(image.width) + "x" + std::to_string(image.height);
}

}  // namespace

Result<std::vector<IcoImageInfo>> read_ico_directory(std::span<const std::uint8_t> ico) {
  if (ico.size() < kDirectoryHeader) return fail("icon data too short for its header");
  if (u16(ico, 0) != 0 || u16(ico, 2) != 1) return fail("not an icon group");
  const std::size_t count = u16(ico, 4);
  if (count == 0) return fail("icon group holds no image");
  // count is at most 65535, so count * 16 cannot overflow. The whole directory is checked before
  // any entry is read.
  if (ico.size() < kDirectoryHeader + count * kDirectoryEntry) {
    return fail("icon directory cut short");
  }
  std::vector<IcoImageInfo> images;
  images.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirectoryHeader + i * kDirectoryEntry;
    IcoImageInfo image;
    // A width or height byte of 0 stands for 256.
    image.width = ico[entry] == 0 ? 256u : ico[entry];
    image.height = ico[entry + 1] == 0 ? 256u : ico[entry + 1];
    // Entry bytes: 0 is the width, 1 the height, 6 the bit count, 8 the image size and 12 the
    // image offset.
    image.bit_count = u16(ico, entry + 6);
    const std::size_t size = u32(ico, entry + 8);
    const std::size_t offset = u32(ico, entry + 12);
    // Written as two comparisons, so offset + size is never computed and cannot wrap.
    if (offset > ico.size() || size > ico.size() - offset) {
      return fail("icon image " + std::to_string(i) + " lies outside the icon data");
    }
    image.data = ico.subspan(offset, size);
    images.push_back(image);
  }
  return images;
}

Result<shell::Image> decode_ico_image(const IcoImageInfo& image) {
  const auto data = image.data;
  constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
  // These are the first four bytes of a PNG signature; such images have no bitmap header.
  if (data.size() >= 4 && std::equal(data.begin(), data.begin() + 4, kPngSignature)) {
    return fail("PNG-compressed icon images are not supported (" + size_text(image) + ")");
  }
  // The header's first field is its own size, at least the 40 of BITMAPINFOHEADER; a larger header
  // is skipped whole.
  if (data.size() < kInfoHeader || u32(data, 0) < kInfoHeader) {
    return fail("icon image " + size_text(image) + " has no bitmap header");
  }
  const std::size_t header_size = u32(data, 0);
  const std::int32_t width = i32(data, 4);
  // The bitmap height covers the colour and the mask together, so a 32x32 entry must store 64.
  const std::int32_t height_twice = i32(data, 8);
  const std::uint16_t bits = u16(data, 14);
  if (width <= 0 || static_cast<std::uint32_t>(width) != image.width ||
      height_twice != 2 * static_cast<std::int64_t>(image.height)) {
    return fail("icon image " + size_text(image) + " does not match its directory entry");
  }
  if (bits != 32) {
    return fail("icon image " + size_text(image) + " has " + std::to_string(bits) +
                " bits a pixel; only 32 are supported");
  }
  // The compression field at byte 16 must be BI_RGB (0).
  if (u32(data, 16) != kBiRgb) {
    return fail("icon image " + size_text(image) + " is compressed");
  }
  // header_size may exceed the 40 bytes checked so far.
  if (header_size > data.size()) return fail("icon image " + size_text(image) + " cut short");

  const std::size_t w = image.width;
  const std::size_t h = image.height;
  // Four bytes a pixel: 32x32 gives 4096 colour bytes.
  const std::size_t colour_bytes = w * h * 4;
  // Mask rows are padded to whole 32-bit words: a width of 48 needs 6 bytes, padded to (48 + 31) /
  // 32 * 4 = 8.
  const std::size_t mask_stride = (w + 31) / 32 * 4;
  const auto pixels = data.subspan(header_size);
  if (pixels.size() < colour_bytes) {
    return fail("icon image " + size_text(image) + " cut short");
  }

  shell::Image out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(colour_bytes);
  bool any_alpha = false;
  for (std::size_t y = 0; y < h; ++y) {
    // Output row y reads stored row h - 1 - y.
    const std::size_t src_row = (h - 1 - y) * w * 4;  // stored bottom-up
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t s = src_row + x * 4;
      const std::size_t d = (y * w + x) * 4;
      // The stored order is blue, green, red, alpha; it is swapped to red, green, blue, alpha.
      out.rgba[d] = pixels[s + 2];
      out.rgba[d + 1] = pixels[s + 1];
      out.rgba[d + 2] = pixels[s];
      out.rgba[d + 3] = pixels[s + 3];
      // An image whose alpha is 0 everywhere is taken as one without alpha, and the mask supplies
      // the alpha instead.
      any_alpha = any_alpha || pixels[s + 3] != 0;
    }
  }
  // Icons from before alpha channels keep transparency only in the mask.
  if (!any_alpha) {
    // The mask follows the colour bytes and is also stored bottom-up.
    const auto mask = pixels.subspan(colour_bytes);
    if (mask.size() < mask_stride * h) {
      return fail("icon image " + size_text(image) + " has no transparency mask");
    }
    for (std::size_t y = 0; y < h; ++y) {
      const auto row = mask.subspan((h - 1 - y) * mask_stride);
      for (std::size_t x = 0; x < w; ++x) {
        // The leftmost pixel is the high bit of each byte. A set bit means transparent and gives
        // alpha 0; a clear bit gives 255.
        const bool transparent = (row[x / 8] & (0x80 >> (x % 8))) != 0;
        out.rgba[(y * w + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return out;
}

Result<shell::Image> decode_icon_at_size(std::span<const std::uint8_t> ico, std::uint32_t width,
                                         std::uint32_t height) {
  auto directory = read_ico_directory(ico);
  if (!directory) return Unexpected{std::move(directory).error()};
  const IcoImageInfo* best = nullptr;
  // covers: at least as large as the request in both directions.
  const auto covers = [&](const IcoImageInfo& i) { return i.width >= width && i.height >= height; };
  const auto area = [](const IcoImageInfo& i) {
    return static_cast<std::uint64_t>(i.width) * i.height;
  };
  // An exact match ends the search, and an image that covers the request beats one that does not.
  // Among covering images the smaller area wins; among the rest the larger one wins. For 32x32
  // from 16, 64 and 48, the 48 wins. A tie keeps the earlier image.
  for (const IcoImageInfo& candidate : *directory) {
    if (candidate.width == width && candidate.height == height) {
      best = &candidate;
      break;
    }
    if (best == nullptr) {
      best = &candidate;
    } else if (covers(candidate) != covers(*best)) {
      if (covers(candidate)) best = &candidate;
    } else if (covers(candidate) ? area(candidate) < area(*best) : area(candidate) > area(*best)) {
      best = &candidate;
    }
  }
  // The directory holds at least one image, so best is always set here.
  auto decoded = decode_ico_image(*best);
  if (!decoded) return decoded;
  // The decoded size equals the directory's, so an exact match skips resizing.
  if (decoded->width == width && decoded->height == height) return decoded;
  return resize_image(*decoded, width, height);
}

}  // namespace qv::platform
