#pragma once
// The fully resolved form of a path, as the Windows shell backend gives the resource folder:
// links and junctions followed, short names expanded, in the verbatim form ("\\?\C:\...",
// "\\?\UNC\server\share\..."). The platform's paths.h reports paths as the system gives them;
// this is the one place that resolves.

#include <filesystem>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform::win {

// The path must exist.
Result<std::filesystem::path, IoError> resolved_path(const std::filesystem::path& path);

// resolved_path of current_exe_path.
Result<std::filesystem::path, IoError> resolved_exe_path();

}  // namespace qv::platform::win
