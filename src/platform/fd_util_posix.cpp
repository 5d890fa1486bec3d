#include "platform/fd_util_posix.h"

#include <fcntl.h>
#include <unistd.h>

namespace qv::platform {

Result<int, IoError> move_above_standard_streams(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const IoError error = IoError::last_os_error();
  ::close(fd);
  if (moved < 0) return Unexpected{error};
  return moved;
}

}  // namespace qv::platform
