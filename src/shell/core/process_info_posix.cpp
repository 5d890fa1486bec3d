/*
 * Reads the executable's path and the argument list from Linux's /proc/self entries.
 */
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/core/process_info.h"

namespace qv::shell::core {

Result<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot resolve the executable's path: " + ec.message());
  return path;
}

std::vector<std::string> os_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // The whole file is read at once; an unreadable file yields an empty string and so no arguments.
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    // Arguments are separated by NUL bytes. For example, "a\0b\0" gives {"a", "b"}, because the
    // trailing NUL ends the loop without adding an empty argument.
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace qv::shell::core
