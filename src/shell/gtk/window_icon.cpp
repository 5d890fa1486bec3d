/*
 * Builds a window's icon list from one RGBA image, adding scaled-down copies for small sizes, and
 * gives the list to GTK for this window and as the application's default.
 */
#include "shell/gtk/window_icon.h"

#include <vector>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {
namespace {

// The sizes of window lists and title bars, added where the image is larger.
constexpr int kSmallSizes[] = {16, 24};

// The pixbuf keeps its own reference to the bytes, so releasing ours leaves it valid; rows are
// packed at four bytes per pixel.
GObjectRef<GdkPixbuf> pixbuf_of(const Image& image) {
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  const auto width = static_cast<int>(image.width);
  const auto height = static_cast<int>(image.height);
  auto pixbuf = GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

void set_window_icon(GtkWindow* window, const Image& image) {
  // A buffer that does not match its size is rejected; for example, 32 x 32 needs exactly 4096
  // bytes.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return;
  }
  std::vector<GObjectRef<GdkPixbuf>> icons;
  icons.push_back(pixbuf_of(image));
  for (int size : kSmallSizes) {
    // Only square images get small copies, and only at sizes below their own: 32 x 32 yields 32,
    // 16 and 24, while 16 x 16 yields just itself.
    if (image.width != image.height || static_cast<std::uint32_t>(size) >= image.width) continue;
    icons.push_back(GObjectRef<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(icons.front().get(), size, size, GDK_INTERP_HYPER)));
  }
  GList* list = nullptr;
  for (const auto& icon : icons) list = g_list_append(list, icon.get());
  gtk_window_set_icon_list(window, list);  // takes references of its own
  gtk_window_set_default_icon_list(list);
  g_list_free(list);
}

}  // namespace qv::shell::gtk
