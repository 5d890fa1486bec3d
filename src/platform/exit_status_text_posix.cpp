/*
 * Puts into words how a POSIX child ended: an exit code is shown before a signal, and when there
 * is neither the text is "an unknown status".
 */
#include <string.h>  // sigabbrev_np

#include "platform/exit_status_text.h"

namespace qv::platform {

std::string exit_status_text(const ExitStatus& status) {
  if (status.code) return "exit code " + std::to_string(*status.code);
  if (status.signal != 0) {
    std::string text = "signal " + std::to_string(status.signal);
    // sigabbrev_np gives null for a number that has no known name; then only the number is shown.
    if (const char* name = ::sigabbrev_np(status.signal)) text += " (SIG" + std::string(name) + ")";
    return text;
  }
  return "an unknown status";
}

}  // namespace qv::platform
