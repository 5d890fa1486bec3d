#pragma once
// The last words of a program that ends for a broken invariant. Standard error always gets the
// text as it is; on Windows, where the launcher has no console and standard error is seen only
// when redirected, a message box shows the same text until it is closed. On Linux the desktop's
// dialog needs GTK, which this layer does not link: the program puts it in as the shower.

#include <optional>
#include <string>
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

// A fatal failure that the user can mend, told in plain words in the notice instead of the
// report, with the offer to open a page that helps (Yes opens it, No does not). Standard error
// still gets the report as it is. The part that knows the failure offers it before the failure
// is reported; the next system notice shows it, once. In `explanation`, "{}" stands for the
// notice's title (the program's name).
struct FatalRemedy {
  std::string explanation;
  std::string url;
};
void offer_remedy_with_next_fatal_notice(FatalRemedy remedy);
// The remedy offered and not yet shown, taken away; nullopt when none is.
std::optional<FatalRemedy> take_fatal_remedy();
// The explanation with the title in its hole.
std::string remedy_text(const FatalRemedy& remedy, std::string_view title);

}  // namespace qv::platform
