#include "launcher/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::launcher {

void print_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void exit_process(int code) {
  std::fflush(stderr);
  std::_Exit(code);
}

void fatal_failure(std::string_view message) {
  std::string report = "thread 'main' failed: ";
  report.append(message);
  report.push_back('\n');
  print_to_stderr(report);
  exit_process(kFatalExitCode);
}

}  // namespace qv::launcher
