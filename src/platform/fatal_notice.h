#pragma once
// The last words of a program that ends for a broken invariant. Standard error always gets the
// text as it is; on Windows, where the launcher has no console and standard error is seen only
// when redirected, a message box shows the same text until it is closed. On Linux the desktop's
// dialog needs GTK, which this layer does not link: the program puts it in as the shower.

#include <string_view>

namespace qv::platform {

// Writes `text` to standard error, then shows it as the notice titled `title` (the shower's, or
// the system's: on POSIX nothing more), and returns once the notice is gone. From here on an end
// signal ends the process at once.
void report_fatal(std::string_view title, std::string_view text);

// What shows the notice; tests put a function of their own here, so that no box waits for a
// person. nullptr puts the system's back. Gives the one it replaced.
using FatalNoticeShower = void (*)(std::string_view title, std::string_view text);
FatalNoticeShower set_fatal_notice_shower(FatalNoticeShower shower);

// The system's own notice (fatal_notice_posix.cpp, fatal_notice_win.cpp).
void show_system_fatal_notice(std::string_view title, std::string_view text);

}  // namespace qv::platform
