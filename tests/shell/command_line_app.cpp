// Writes the arguments that the shell reads from the system (main hands it none), each followed
// by a NUL byte; run by runtime_test as a child process.
#include <cstdio>

#include "shell/app.h"

int main() {
  for (const auto& arg : qv::shell::command_line_args()) {
    std::fwrite(arg.data(), 1, arg.size(), stdout);
    std::fputc('\0', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
