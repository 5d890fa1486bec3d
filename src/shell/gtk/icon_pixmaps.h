#pragma once
// A StatusNotifierItem's icon as pixels sent over the bus: the image at each size that panels
// draw, so that the host picks a sharp one instead of scaling.

#include <glib.h>

#include <cstdint>
#include <vector>

#include "shell/common/image.h"

namespace qv::shell::gtk {

// One image: its size and its pixels as ARGB32 in network byte order (A, R, G, B per pixel,
// not premultiplied), rows from the top.
struct IconPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

// The sizes given, largest first; the image's own size is among them up to the largest.
inline constexpr int kIconPixmapSizes[] = {256, 128, 64, 48, 32, 24, 22, 16};

// The image at its own size (when it is no larger than the largest size) and at every smaller
// size of kIconPixmapSizes, largest first. Empty when the image is unusable (no pixels, or
// fewer bytes than its size says).
std::vector<IconPixmap> icon_pixmaps(const Image& image);

// The D-Bus value "a(iiay)" of the IconPixmap property; a floating reference.
GVariant* icon_pixmap_variant(const std::vector<IconPixmap>& pixmaps);

}  // namespace qv::shell::gtk
