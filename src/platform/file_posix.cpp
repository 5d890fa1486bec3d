#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_util_posix.h"
#include "platform/file.h"

namespace qv::platform {

void FileHandle::close() {
  if (native_ >= 0) {
    ::close(static_cast<int>(native_));
    native_ = -1;
  }
}

Result<FileHandle, IoError> create_file(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Unexpected{IoError::last_os_error()};
  auto raised = move_above_standard_streams(fd);
  if (!raised) return Unexpected{raised.error()};
  return FileHandle(raised.value());
}

}  // namespace qv::platform
