#pragma once
// Descriptor helpers shared by the POSIX files of the platform layer.

#include <string>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

// A launcher started with a closed standard stream gets descriptors 0 to 2 for its own files;
// handed to a child they would collide with the child's standard streams. Returns a close-on-exec
// descriptor of 3 or above for the same file, closing `fd` when it had to move it.
Result<int, IoError> move_above_standard_streams(int fd);

// The whole content of a file read to its end (files under /proc report no size, so it is read
// until end of file rather than by its size).
Result<std::string, IoError> read_whole_file(const std::string& path);

}  // namespace qv::platform
