#pragma once
// Files that the launcher opens for a child process's output.

#include <filesystem>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

// An open file handle; closed when released. Never inherited by a child except as one of its
// standard streams.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(long long native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(other.native_) { other.native_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      native_ = other.native_;
      other.native_ = -1;
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  bool is_open() const { return native_ >= 0; }
  long long native() const { return native_; }
  void close();

 private:
  long long native_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

// Opens `path` for writing: created when missing, truncated when present; others may read,
// write and delete it meanwhile.
Result<FileHandle, IoError> create_file(const std::filesystem::path& path);

// Makes the folder `path` and every missing folder above it; an existing folder is success. The
// error is that of the level that could not be made (a read-only file system, no permission), or
// "not a directory" when a file stands where a folder should be.
Result<void, IoError> create_dir_all(const std::filesystem::path& path);

// Renames `from` to `to`, replacing a file `to` that exists; others may hold either open.
Result<void, IoError> replace_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

}  // namespace qv::platform
