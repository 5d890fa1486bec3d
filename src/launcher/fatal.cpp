/*
 * Reports fatal failures through the platform's notice and ends the process at once, without
 * unwinding.
 */
#include "launcher/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fatal_notice.h"

namespace qv::launcher {

void report_fatal_text(std::string_view text) {
  platform::report_fatal(kFatalNoticeTitle, text);
}

void exit_process(int code) {
  std::fflush(stderr);
  // _Exit skips atexit handlers and static destructors, so standard error is flushed first.
  std::_Exit(code);
}

void fatal_failure(std::string_view message) {
  std::string report = "thread 'main' failed: ";
  report.append(message);
  report.push_back('\n');
  report_fatal_text(report);
  exit_process(kFatalExitCode);
}

}  // namespace qv::launcher
