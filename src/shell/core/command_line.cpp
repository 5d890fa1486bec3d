/*
 * Holds an argument list the embedder may hand in, behind a mutex; once one has been set, it takes
 * the place of the arguments the operating system reports.
 */
#include <mutex>
#include <optional>

#include "shell/app.h"
#include "shell/core/process_info.h"

namespace qv::shell {
namespace {

std::mutex& args_mutex() {
  static std::mutex m;
  return m;
}
std::optional<std::vector<std::string>>& handed_args() {
  static std::optional<std::vector<std::string>> args;
  return args;
}

}  // namespace

void set_command_line(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Copying stops at argc, at a null argv or at the first null entry, whichever comes first.
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
    args.emplace_back(argv[i]);
  std::lock_guard lock(args_mutex());
  handed_args() = std::move(args);
}

std::vector<std::string> command_line_args() {
  {
    std::lock_guard lock(args_mutex());
    if (handed_args()) return *handed_args();
  }
  return core::os_command_line();
}

}  // namespace qv::shell
