#pragma once
// Ending the process for a broken invariant. Other threads (the start-up thread, the shell's
// workers) may still be running, so nothing is unwound and no static object is destroyed.

#include <string_view>

namespace qv::launcher {

inline constexpr int kFatalExitCode = 101;

// The title of the notice that shows a fatal failure where the system has one (Windows).
inline constexpr std::string_view kFatalNoticeTitle = "Quorvantelios";

// Writes `text` to standard error as it is and, on Windows, shows it in a message box.
void report_fatal_text(std::string_view text);

// Ends the process at once with `code`.
[[noreturn]] void exit_process(int code);

// The report of a fatal failure on the main thread ("thread 'main' failed: <message>"), then
// exit code 101.
[[noreturn]] void fatal_failure(std::string_view message);

}  // namespace qv::launcher
