/*
 * POSIX file operations on descriptors. create_file opens close-on-exec and lifts the descriptor
 * above the standard streams. create_dir_all makes folders by recursion toward the root.
 * replace_file relies on rename replacing its target.
 */
#include <fcntl.h>
#include <sys/stat.h>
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
    // Mode 0666 is reduced by the process umask; an open interrupted by a signal is retried.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Unexpected{IoError::last_os_error()};
  auto raised = move_above_standard_streams(fd);
  if (!raised) return Unexpected{raised.error()};
  return FileHandle(raised.value());
}

Result<void, IoError> create_dir_all(const std::filesystem::path& path) {
  // An empty path has no level to make, so it is reported as ENOENT.
  if (path.empty()) return Unexpected{IoError::from_os(ENOENT)};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int error = errno;
  // ENOENT means a folder above is missing: the parent is made first, then this level is tried
  // again.
  if (error == ENOENT) {
    const std::filesystem::path parent = path.parent_path();
    // A parent that is empty, or equal to the path as for "/", ends the recursion.
    if (parent.empty() || parent == path) return Unexpected{IoError::from_os(error)};
    if (auto made = create_dir_all(parent); !made) return made;
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    error = errno;
  }
  // An existing entry, or one the system will not let us make (EROFS, EACCES) that exists anyway.
  struct stat st {};
  // The entry may have been made in the meantime, so a folder that exists after a failure counts
  // as success.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Unexpected{IoError::from_os(ENOTDIR)};
  }
  return Unexpected{IoError::from_os(error)};
}

Result<void, IoError> replace_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Unexpected{IoError::last_os_error()};
  return {};
}

}  // namespace qv::platform
