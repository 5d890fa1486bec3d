/*
 * POSIX descriptor helpers: one moves a descriptor above 0 to 2, the other reads a file to its
 * end.
 */
#include "platform/fd_util_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {

Result<int, IoError> move_above_standard_streams(int fd) {
  if (fd > 2) return fd;
  // Takes the lowest free descriptor of 3 or above, marked close-on-exec.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // Read before the close, which may overwrite errno.
  const IoError error = IoError::last_os_error();
  ::close(fd);
  if (moved < 0) return Unexpected{error};
  return moved;
}

Result<std::string, IoError> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Unexpected{IoError::last_os_error()};
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const IoError error = IoError::last_os_error();
      ::close(fd);
      return Unexpected{error};
    }
  }
  ::close(fd);
  return content;
}

}  // namespace qv::platform
