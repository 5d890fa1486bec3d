/*
 * Tests loading the default window icon from the executable's icon group resource.
 * find_icon_resource gives the raw group, read_ico_directory lists its images, decode_ico_image
 * and decode_icon_at_size produce top-down RGBA, and resize_image scales.
 * load_default_window_icon_from turns a resource and a system size into an icon, or into none plus
 * one warning through the sink. make_ico builds small groups by hand to probe decoding.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/icon/default_window_icon.h"
#include "platform/icon/ico_decoder.h"
#include "platform/icon/icon_resource.h"
#include "platform/icon/image_resize.h"

namespace qv::platform {
namespace {

// Every warning starts with this text and then gives the reason.
constexpr std::string_view kWarningPrefix =
    "failed to load the default window icon from the application icon resource: ";

// A one-image icon group of `size` px: BGRA pixels from `pixel(x, y)` (y from the top), and the
// transparency mask from `masked(x, y)`.
template <class Pixel, class Masked>
std::vector<std::uint8_t> make_ico(std::uint32_t size, Pixel pixel, Masked masked,
                                   std::uint16_t bits = 32) {
  std::vector<std::uint8_t> out;
  const auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // Mask rows hold one bit per pixel padded to 32 bits: for size 16, (16 + 31) / 32 * 4 = 4 bytes
  // a row.
  const std::uint32_t stride = (size + 31) / 32 * 4;
  // A 40-byte header, four bytes per pixel, then the mask: for size 16, 40 + 1024 + 64 = 1128
  // bytes.
  const std::uint32_t image_size = 40 + size * size * 4 + stride * size;
  // Layout: a 6-byte group header (reserved 0, type 1, one image), one 16-byte directory entry,
  // then the image at offset 22, which is 6 + 16.
  put16(0), put16(1), put16(1);
  // The width and height bytes keep only the low eight bits, so 256 would be written as 0, which
  // ICO readers take as 256.
  out.push_back(static_cast<std::uint8_t>(size)), out.push_back(static_cast<std::uint8_t>(size));
  out.push_back(0), out.push_back(0), put16(1), put16(bits), put32(image_size), put32(22);
  put32(40), put32(size), put32(size * 2), put16(1), put16(bits);
  for (int i = 0; i < 6; ++i) put32(0);
  // Rows go out bottom-up, so the first row written is y = size - 1, which lets pixel and masked
  // count y from the top.
  for (std::uint32_t row = 0; row < size; ++row) {
    const std::uint32_t y = size - 1 - row;
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::array<std::uint8_t, 4> bgra = pixel(x, y);
      out.insert(out.end(), bgra.begin(), bgra.end());
    }
  }
  for (std::uint32_t row = 0; row < size; ++row) {
    const std::uint32_t y = size - 1 - row;
    std::vector<std::uint8_t> line(stride, 0);
    for (std::uint32_t x = 0; x < size; ++x) {
      // The leftmost pixel is each byte's top bit: x = 9 sets 0x80 >> 1 = 0x40 in byte 1.
      if (masked(x, y)) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

struct Loaded {
  std::optional<shell::Image> icon;
  std::vector<std::string> warnings;
};

Loaded load(int system_size, std::optional<IconResource> resource) {
  Loaded result;
  result.icon = load_default_window_icon_from(
      system_size, resource, [&](std::string_view w) { result.warnings.emplace_back(w); });
  return result;
}

std::array<std::uint8_t, 4> pixel_at(const shell::Image& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(ApplicationIcon, ExecutableCarriesSixThirtyTwoBitImages) {
  const auto resource = find_icon_resource(kApplicationIconId);
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->id, 32512);
  auto directory = read_ico_directory(resource->bytes);
  ASSERT_TRUE(directory) << directory.error().message;
  const std::uint32_t expected[] = {32, 16, 24, 48, 64, 256};
  ASSERT_EQ(directory->size(), std::size(expected));
  for (std::size_t i = 0; i < directory->size(); ++i) {
    SCOPED_TRACE(expected[i]);
    const auto& image = (*directory)[i];
    EXPECT_EQ(image.width, expected[i]);
    EXPECT_EQ(image.height, expected[i]);
    EXPECT_EQ(image.bit_count, 32);
    auto decoded = decode_ico_image(image);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->rgba.size(), std::size_t{expected[i]} * expected[i] * 4);
  }
  EXPECT_FALSE(find_icon_resource(1));
}

TEST(ApplicationIcon, ThirtyTwoPixelImageIsUprightRgba) {
  auto icon = load(32, find_icon_resource(kApplicationIconId)).icon;
  ASSERT_TRUE(icon);
  // Transparent corners, dark ground in the middle of the ring, the ring at the top centre and
  // the tail at the lower right (not at the upper right: rows are stored bottom-up).
  EXPECT_EQ(pixel_at(*icon, 0, 0)[3], 0);
  EXPECT_EQ(pixel_at(*icon, 16, 16), (std::array<std::uint8_t, 4>{0x0f, 0x17, 0x2a, 255}));
  EXPECT_EQ(pixel_at(*icon, 16, 7), (std::array<std::uint8_t, 4>{0x63, 0x66, 0xf1, 255}));
  EXPECT_EQ(pixel_at(*icon, 26, 26), (std::array<std::uint8_t, 4>{0x63, 0x66, 0xf1, 255}));
  EXPECT_EQ(pixel_at(*icon, 26, 4), (std::array<std::uint8_t, 4>{0x0f, 0x17, 0x2a, 255}));
}

// A positive system size is used as is even when no stored image has it (1, 20, 40, 300), so the
// icon comes from scaling; zero or negative means 32, and no case warns.
TEST(DefaultWindowIcon, TakesTheSystemSizeAndThirtyTwoWhenItReportsNone) {
  const auto resource = find_icon_resource(kApplicationIconId);
  struct Case {
    int system_size;
    std::uint32_t expected;
  };
  constexpr Case kCases[] = {{0, 32},  {-5, 32}, {32, 32},   {16, 16},   {24, 24},
                             {20, 20}, {40, 40}, {256, 256}, {300, 300}, {1, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.system_size);
    auto loaded = load(c.system_size, resource);
    ASSERT_TRUE(loaded.icon);
    EXPECT_TRUE(loaded.warnings.empty());
    EXPECT_EQ(loaded.icon->width, c.expected);
    EXPECT_EQ(loaded.icon->height, c.expected);
    EXPECT_EQ(loaded.icon->rgba.size(), std::size_t{c.expected} * c.expected * 4);
  }
}

TEST(DefaultWindowIcon, MissingResourceGivesNoneAndOneWarning) {
  auto loaded = load(0, std::nullopt);
  EXPECT_FALSE(loaded.icon);
  ASSERT_EQ(loaded.warnings.size(), 1u);
  EXPECT_EQ(loaded.warnings[0],
            std::string(kWarningPrefix) + "the executable has no icon resource 32512");
  // Without a sink nothing is recorded and nothing breaks.
  EXPECT_FALSE(load_default_window_icon_from(0, std::nullopt, WarningSink{}));
}

TEST(DefaultWindowIcon, DamagedResourceGivesNoneAndOneWarning) {
  const auto bytes = find_icon_resource(kApplicationIconId)->bytes;
  const std::vector<std::uint8_t> whole(bytes.begin(), bytes.end());
  std::vector<std::vector<std::uint8_t>> damaged;
  // Cuts at 0 and 3 fall inside the 6-byte group header and 6 ends right after it. Every variant
  // must give no icon and exactly one warning with the prefix and a reason.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{6}, std::size_t{50},
                                std::size_t{200}, whole.size() / 2}) {
    damaged.emplace_back(whole.begin(), whole.begin() + static_cast<long>(cut));
  }
  auto wrong_type = whole;
  wrong_type[2] = 2;  // a cursor group
  damaged.push_back(wrong_type);
  auto far_offset = whole;
  far_offset[6 + 12 + 3] = 0x7F;  // first image far outside the data
  damaged.push_back(far_offset);
  auto png = whole;
  // The first image's offset is read little-endian from bytes 18 and 19, the low half of the first
  // entry's offset field at 6 + 12; this assumes it fits in 16 bits.
  const std::size_t first = whole[18] | (whole[19] << 8);
  png[first] = 0x89, png[first + 1] = 'P', png[first + 2] = 'N', png[first + 3] = 'G';
  damaged.push_back(png);
  auto size_mismatch = whole;
  // Byte 4 of the image is the low byte of the bitmap header's width, so 33 contradicts the 32 in
  // the first directory entry.
  size_mismatch[first + 4] = 33;
  damaged.push_back(size_mismatch);
  damaged.push_back(make_ico(
      32,
      [](auto, auto) {
        return std::array<std::uint8_t, 4>{1, 2, 3, 4};
      },
      [](auto, auto) { return false; }, 24));

  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    auto loaded = load(32, IconResource{kApplicationIconId, damaged[i]});
    EXPECT_FALSE(loaded.icon);
    ASSERT_EQ(loaded.warnings.size(), 1u);
    EXPECT_EQ(loaded.warnings[0].rfind(kWarningPrefix, 0), 0u) << loaded.warnings[0];
    EXPECT_GT(loaded.warnings[0].size(), kWarningPrefix.size());
  }
}

TEST(DefaultWindowIcon, RefusesAbsurdSystemSizes) {
  // 1 << 20 is 1048576 pixels a side; at four bytes a pixel that icon would need 4 TiB, and it is
  // refused with one warning.
  auto loaded = load(1 << 20, find_icon_resource(kApplicationIconId));
  EXPECT_FALSE(loaded.icon);
  EXPECT_EQ(loaded.warnings.size(), 1u);
}

TEST(DefaultWindowIcon, DefaultFormUsesTheSystemSize) {
  auto icon = load_default_window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  // Overrides are set and cleared before any ASSERT, so an early return cannot leave one in place
  // for later tests; 0 falls back to 32 like a reported zero.
  set_system_icon_size_override(48);
  icon = load_default_window_icon();
  set_system_icon_size_override(0);
  auto fallback = load_default_window_icon();
  set_system_icon_size_override(std::nullopt);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 48u);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->width, 32u);
  EXPECT_EQ(system_icon_size(), 32);
}

// Every pixel has alpha 0, so alpha comes from the mask: a set bit (x < 8, y < 4) gives 0, a clear
// one 255; BGRA 0x30, 0x20, 0x10 comes out as RGBA 0x10, 0x20, 0x30.
TEST(IcoDecoder, UsesTheMaskWhenTheImageHasNoAlpha) {
  const auto ico = make_ico(
      16,
      [](auto, auto) {
        return std::array<std::uint8_t, 4>{0x30, 0x20, 0x10, 0};
      },
      [](std::uint32_t x, std::uint32_t y) { return x < 8 && y < 4; });
  auto image = decode_icon_at_size(ico, 16, 16);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(pixel_at(*image, 0, 0), (std::array<std::uint8_t, 4>{0x10, 0x20, 0x30, 0}));
  EXPECT_EQ(pixel_at(*image, 8, 0), (std::array<std::uint8_t, 4>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(pixel_at(*image, 0, 4), (std::array<std::uint8_t, 4>{0x10, 0x20, 0x30, 255}));
}

TEST(ImageResize, AveragesPremultipliedSoEdgesDoNotDarken) {
  // Opaque red beside transparent black: half-covered red, not dark red.
  shell::Image source{{255, 0, 0, 255, 0, 0, 0, 0}, 2, 1};
  const auto small = resize_image(source, 1, 1);
  // Premultiplied, red is 255 and 0, averaging 127.5, and alpha averages 127.5, written as 128;
  // dividing red back by that coverage gives 255 again.
  EXPECT_EQ(small.rgba, (std::vector<std::uint8_t>{255, 0, 0, 128}));

  shell::Image flat{std::vector<std::uint8_t>(3 * 3 * 4, 0), 3, 3};
  for (std::size_t p = 0; p < 9; ++p) {
    flat.rgba[p * 4] = 10, flat.rgba[p * 4 + 1] = 200, flat.rgba[p * 4 + 2] = 30;
    flat.rgba[p * 4 + 3] = 255;
  }
  // A flat opaque colour must come out unchanged at every size, including the uneven ratios 3 to
  // 2, 5, 7 and 13, so rounding must not shift any channel.
  for (const std::uint32_t size : {1u, 2u, 5u, 7u, 13u}) {
    SCOPED_TRACE(size);
    const auto resized = resize_image(flat, size, size);
    ASSERT_EQ(resized.rgba.size(), std::size_t{size} * size * 4);
    for (std::size_t p = 0; p < std::size_t{size} * size; ++p) {
      ASSERT_EQ(pixel_at(resized, static_cast<std::uint32_t>(p % size),
                         static_cast<std::uint32_t>(p / size)),
                (std::array<std::uint8_t, 4>{10, 200, 30, 255}));
    }
  }
}

}  // namespace
}  // namespace qv::platform
