/*
 * Turns an RGBA image into the ARGB pixmaps that a status icon offers, and packs them into a D-Bus
 * value. icon_pixmaps checks the image and copies it unscaled when its longest side is one of the
 * sizes or smaller than the largest. It then scales it with GdkPixbuf to each smaller size and
 * sorts the results by longest side. icon_pixmap_variant turns that list into an a(iiay) array.
 */
#include "shell/gtk/icon_pixmaps.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

namespace {

// Caps each side so that width * height * 4 and the row stride stay well inside int: 4096 gives
// 67,108,864 bytes.
constexpr std::uint32_t kLargestSide = 4096;

IconPixmap argb_of(const std::uint8_t* rgba, int width, int height, int stride) {
  IconPixmap out{width, height, {}};
  out.argb.reserve(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba + std::size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = row + std::size_t(x) * 4;
      // Reorders RGBA bytes to ARGB: a pixel 10, 20, 30, 255 becomes 255, 10, 20, 30.
      out.argb.insert(out.argb.end(), {p[3], p[0], p[1], p[2]});
    }
  }
  return out;
}

}  // namespace

std::vector<IconPixmap> icon_pixmaps(const Image& image) {
  std::vector<IconPixmap> out;
  if (image.width == 0 || image.height == 0 || image.width > kLargestSide ||
      image.height > kLargestSide ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return out;
  }
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  const int side = std::max(width, height);
  if (side <= kIconPixmapSizes[0] &&
      std::find(std::begin(kIconPixmapSizes), std::end(kIconPixmapSizes), side) ==
          std::end(kIconPixmapSizes)) {
    // Its own size first when it is none of the usual ones (the host may want exactly it).
    out.push_back(argb_of(image.rgba.data(), width, height, width * 4));
  }
  // Borrows the pixels: the pixbuf lives only inside this call.
  auto source = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4, nullptr, nullptr));
  for (const int size : kIconPixmapSizes) {
    if (size > side) continue;
    if (size == side) {
      out.push_back(argb_of(image.rgba.data(), width, height, width * 4));
      continue;
    }
    // Scales so that the longest side equals size and keeps the aspect: 100 by 60 at 64 gives 64
    // by 38 (3840 / 100, truncated). The max keeps a thin side from reaching 0, so 256 by 1 at 16
    // gives 16 by 1.
    const int w = std::max(1, width * size / side);
    const int h = std::max(1, height * size / side);
    auto scaled =
        GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(source.get(), w, h, GDK_INTERP_HYPER));
    if (!scaled) continue;
    out.push_back(argb_of(gdk_pixbuf_read_pixels(scaled.get()), w, h,
                          gdk_pixbuf_get_rowstride(scaled.get())));
  }
  // Largest first, whatever order they were made in.
  std::stable_sort(out.begin(), out.end(), [](const IconPixmap& a, const IconPixmap& b) {
    return std::max(a.width, a.height) > std::max(b.width, b.height);
  });
  return out;
}

GVariant* icon_pixmap_variant(const std::vector<IconPixmap>& pixmaps) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const IconPixmap& p : pixmaps) {
    // Copies the bytes into the value; an empty pixmap list gives an empty array.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(),
                                                sizeof(std::uint8_t));
    g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

}  // namespace qv::shell::gtk
