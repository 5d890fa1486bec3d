#pragma once
// The window's own icon, which window managers, task bars and window switchers show
// (_NET_WM_ICON on X11): the application's default window icon, at its own size and scaled down
// to the small sizes of window lists.

#include <gtk/gtk.h>

#include "shell/common/image.h"

namespace qv::shell::gtk {

// Also the icon of the application's other windows (its dialogs). An empty image changes
// nothing.
void set_window_icon(GtkWindow* window, const Image& image);

}  // namespace qv::shell::gtk
