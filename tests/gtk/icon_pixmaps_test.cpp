// The pixels a StatusNotifierItem sends for its icon: the sizes panels draw, ARGB in network
// byte order, and nothing for an image that is not what it says.

#include "shell/gtk/icon_pixmaps.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {
namespace {

// Builds a width by height image in which every pixel holds the same four RGBA bytes, row after
// row. For example, 2x2 gives 16 bytes.
Image filled(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
             std::uint8_t b, std::uint8_t a) {
  Image image;
  image.width = width;
  image.height = height;
  for (std::uint32_t i = 0; i < width * height; ++i)
    image.rgba.insert(image.rgba.end(), {r, g, b, a});
  return image;
}

// Keeps only the widths, in the order icon_pixmaps returned them, so a whole list of sizes can be
// compared in one EXPECT_EQ.
std::vector<int> widths(const std::vector<IconPixmap>& pixmaps) {
  std::vector<int> out;
  for (const auto& p : pixmaps) out.push_back(p.width);
  return out;
}

TEST(IconPixmaps, GivesTheUsualSizesUpToTheImagesOwnLargestFirst) {
  struct Case {
    std::uint32_t width, height;
    std::vector<int> widths;
    std::vector<int> heights;
  };
  // Sizes come largest first. A 512 image starts at 256, and a 16 or 8 image gives only itself.
  // For 48x24 the heights keep the 2:1 shape: widths 32, 24, 22 and 16 give heights 16, 12, 11 and
  // 8.
  const Case cases[] = {
      {32, 32, {32, 24, 22, 16}, {32, 24, 22, 16}},
      {40, 40, {40, 32, 24, 22, 16}, {40, 32, 24, 22, 16}},  // its own size too
      {512, 512, {256, 128, 64, 48, 32, 24, 22, 16}, {256, 128, 64, 48, 32, 24, 22, 16}},
      {16, 16, {16}, {16}},
      {8, 8, {8}, {8}},
      {48, 24, {48, 32, 24, 22, 16}, {24, 16, 12, 11, 8}},  // the shape is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto pixmaps = icon_pixmaps(filled(c.width, c.height, 10, 20, 30, 255));
    EXPECT_EQ(widths(pixmaps), c.widths);
    std::vector<int> heights;
    for (const auto& p : pixmaps) {
      heights.push_back(p.height);
      // Each pixmap carries four bytes per pixel. For example, 24x12 needs 1152 bytes.
      EXPECT_EQ(p.argb.size(), std::size_t(p.width) * p.height * 4);
    }
    EXPECT_EQ(heights, c.heights);
  }
}

TEST(IconPixmaps, PixelsAreArgbInNetworkOrderAtEverySize) {
  // The four channels are all different, so any reordering of the bytes shows up in the checks
  // below.
  const auto pixmaps = icon_pixmaps(filled(64, 64, 0x11, 0x22, 0x33, 0xff));
  ASSERT_FALSE(pixmaps.empty());
  for (const auto& p : pixmaps) {
    SCOPED_TRACE(p.width);
    // A uniform image stays uniform when scaled.
    for (std::size_t i = 0; i < p.argb.size(); i += 4) {
      // Each pixel is read as alpha, red, green, blue, so alpha 0xff must come first.
      ASSERT_EQ(p.argb[i], 0xff);
      ASSERT_EQ(p.argb[i + 1], 0x11);
      ASSERT_EQ(p.argb[i + 2], 0x22);
      ASSERT_EQ(p.argb[i + 3], 0x33);
    }
  }
  // Rows from the top, and alpha kept as it is (not premultiplied).
  Image two_rows = filled(16, 16, 0, 0, 0, 0);
  // Only the first row gets red 0xaa and alpha 0x80: 16 pixels of 4 bytes, so bytes 0 to 63. Every
  // other row stays all zero.
  for (std::size_t i = 0; i < 16 * 4; i += 4) {
    two_rows.rgba[i] = 0xaa;
    two_rows.rgba[i + 3] = 0x80;
  }
  const auto exact = icon_pixmaps(two_rows);
  // A 16x16 image yields only its own size, as the cases above show, so there is exactly one
  // pixmap.
  ASSERT_EQ(exact.size(), 1u);
  // Alpha 0x80 and red 0xaa come through unchanged. Premultiplying would have turned the red into
  // about 0x55.
  EXPECT_EQ(exact[0].argb[0], 0x80);
  EXPECT_EQ(exact[0].argb[1], 0xaa);
  // Byte 64 is the first byte of the second row. If rows were taken from the bottom, the 0x80 of
  // the first row would land here.
  EXPECT_EQ(exact[0].argb[16 * 4], 0x00) << "the second row is transparent";
}

TEST(IconPixmaps, UnusableImagesGiveNothing) {
  // Dropping one byte leaves 1023 bytes where a 16x16 image needs 1024.
  Image short_of_bytes = filled(16, 16, 1, 2, 3, 4);
  short_of_bytes.rgba.pop_back();
  // The bytes match 5000x1 exactly, so this image is refused only because of its size.
  Image too_large;
  too_large.width = 5000;
  too_large.height = 1;
  too_large.rgba.assign(5000 * 4, 0);
  // Image{} has zero width and height and no bytes.
  const Image cases[] = {Image{}, short_of_bytes, too_large};
  for (const Image& image : cases) EXPECT_TRUE(icon_pixmaps(image).empty());
}

TEST(IconPixmaps, BusValueHoldsEachSizeAndItsBytes) {
  const auto pixmaps = icon_pixmaps(filled(24, 24, 1, 2, 3, 4));
  GVariantRef value(icon_pixmap_variant(pixmaps));
  // a(iiay) holds one struct per pixmap: width, height and the ARGB bytes.
  EXPECT_STREQ(g_variant_get_type_string(value.get()), "a(iiay)");
  ASSERT_EQ(g_variant_n_children(value.get()), pixmaps.size());
  for (std::size_t i = 0; i < pixmaps.size(); ++i) {
    // g_variant_get_child_value returns a new reference, and the @ay in g_variant_get hands back
    // another one. adopt lets each be released at the end of the loop body.
    const auto entry = GVariantRef::adopt(g_variant_get_child_value(value.get(), i));
    gint32 w = 0, h = 0;
    GVariant* bytes = nullptr;
    g_variant_get(entry.get(), "(ii@ay)", &w, &h, &bytes);
    const auto held = GVariantRef::adopt(bytes);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(
        g_variant_get_fixed_array(bytes, &size, sizeof(std::uint8_t)));
    EXPECT_EQ(w, pixmaps[i].width);
    EXPECT_EQ(h, pixmaps[i].height);
    ASSERT_EQ(size, pixmaps[i].argb.size());
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), pixmaps[i].argb);
  }
  // An empty list still gives a valid array, with no children.
  GVariantRef empty(icon_pixmap_variant({}));
  EXPECT_EQ(g_variant_n_children(empty.get()), 0u);
}

}  // namespace
}  // namespace qv::shell::gtk
