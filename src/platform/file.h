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

}  // namespace qv::platform
