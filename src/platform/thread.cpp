#include "platform/thread.h"

#include <cstdio>

namespace qv::platform {

void report_thread_failure(const std::string& name, const char* what) {
  std::fprintf(stderr, "thread '%s' failed: %s\n", name.empty() ? "<unnamed>" : name.c_str(), what);
  // Standard error may be a file; the process may end right after this line.
  std::fflush(stderr);
}

}  // namespace qv::platform
