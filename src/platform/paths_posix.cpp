/*
 * Gives the POSIX forms of the path operations: plain joins, no verbatim prefix, lossy UTF-8
 * display and the executable path read from /proc/self/exe.
 */
#include <unistd.h>

#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/utf8_text.h"

namespace qv::platform {

std::filesystem::path join_name(const std::filesystem::path& base, std::string_view name) {
  return base / std::filesystem::path(std::string(name));
}

std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path) {
  return path;
}

std::string path_display_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  // Errors such as a folder that cannot be searched report the path as absent.
  return std::filesystem::exists(path, ec) && !ec;
}

Result<std::filesystem::path, IoError> current_exe_path() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Unexpected{IoError::last_os_error()};
    // readlink writes no terminator and gives no full length, so only a result shorter than the
    // buffer is known to be whole.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
    }
    // Possibly cut short: try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

std::string_view node_runtime_file_name() {
  return "node";
}

}  // namespace qv::platform
