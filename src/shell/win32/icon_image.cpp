/*
 * Builds an icon from an RGBA image. The image is checked, resized to a square of the requested
 * side when its size differs, and then copied with its red and blue bytes swapped into a 32-bit
 * top-down DIB section. An all-zero monochrome mask is added, and both bitmaps are combined with
 * CreateIconIndirect. Every system failure becomes an error carrying the last error's text.
 */
#include "shell/win32/icon_image.h"

#include <vector>

#include "platform/icon/image_resize.h"
#include "shell/win32/window_class.h"

namespace qv::shell::win32 {

bool usable_icon_image(const Image& image) {
  // The byte count is checked against width times height times four, computed in size_t: a 16 x 16
  // image must hold exactly 1024 bytes.
  return image.width > 0 && image.height > 0 && image.width <= 4096 && image.height <= 4096 &&
         image.rgba.size() == std::size_t{image.width} * image.height * 4;
}

Result<OwnedIcon> icon_from_image(const Image& image, int size) {
  if (!usable_icon_image(image)) return fail("the icon image has no usable pixels");
  // The side is limited to 1 to 1024 physical pixels before it is used as the bitmap's dimension.
  if (size <= 0 || size > 1024) return fail("invalid icon size");
  const auto side = static_cast<std::uint32_t>(size);
  // An image that is already side x side is copied as it is; any other size is resampled.
  const Image sized = (image.width == side && image.height == side)
                          ? image
                          : platform::resize_image(image, side, side);

  // A top-down 32-bit colour bitmap in BGRA with straight alpha, which icons use as it is.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  // A negative height makes the bitmap top-down, so its first row is the image's first row.
  header.bV5Height = -size;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  // With these masks, each little-endian 32-bit pixel is stored as the bytes B, G, R, A.
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  // The screen DC serves only the DIB section's creation and is released at once.
  HDC screen = ::GetDC(nullptr);
  OwnedBitmap color(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                       DIB_RGB_COLORS, &bits, nullptr, 0));
  ::ReleaseDC(nullptr, screen);
  if (!color || bits == nullptr) return fail(last_error_text("cannot create the icon's bitmap"));
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::size_t pixels = std::size_t{side} * side;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = &sized.rgba[i * 4];
    // RGBA to BGRA: red and blue swap places, while green and alpha keep theirs.
    out[i * 4 + 0] = in[2];
    out[i * 4 + 1] = in[1];
    out[i * 4 + 2] = in[0];
    out[i * 4 + 3] = in[3];
  }
  // The mask is ignored where the colour bitmap has alpha, but an icon needs one: all opaque.
  const std::vector<std::uint8_t> zeros(std::size_t((size + 15) / 16) * 2 * side, 0);
  OwnedBitmap mask(::CreateBitmap(size, size, 1, 1, zeros.data()));
  if (!mask) return fail(last_error_text("cannot create the icon's mask"));

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color.get();
  info.hbmMask = mask.get();
  OwnedIcon icon(::CreateIconIndirect(&info));  // copies both bitmaps
  if (!icon) return fail(last_error_text("cannot create the icon"));
  return icon;
}

}  // namespace qv::shell::win32
