#pragma once
// A fatal failure shown on the desktop: a user who started the program from the menu never sees
// standard error, so the same text also goes into an error dialog that waits to be closed.

#include <string_view>

namespace qv::shell::gtk {

// Shows `text` in a message dialog titled `title` and returns once it is closed. Returns at once
// where no display can be opened, off the main thread (GTK belongs to it, and the loop may be
// running there), and once the display connection is lost.
void show_fatal_dialog(std::string_view title, std::string_view text);

}  // namespace qv::shell::gtk
