#pragma once
// Where the server script ("server.js" in "server") and the Node.js runtime (under "bin") are
// looked for: the resource folder, its "resources" subfolder, the executable's folder and its
// "resources" subfolder, in that order. The list is not de-duplicated.

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::server {

// Two entries, or four when the executable's folder is known.
std::vector<std::filesystem::path> candidate_base_dirs(const std::filesystem::path& resource_dir);
// The same with the executable's path given, for tests.
std::vector<std::filesystem::path> candidate_base_dirs(
    const std::filesystem::path& resource_dir,
    const Result<std::filesystem::path, platform::IoError>& exe_path);

// The first candidate joined with "server", "server.js" that exists (a folder counts).
std::optional<std::filesystem::path> find_server_script(
    std::vector<std::filesystem::path> candidates);
// The first candidate joined with "bin" and the runtime's file name that exists.
std::optional<std::filesystem::path> find_node_runtime(
    std::vector<std::filesystem::path> candidates);
// Every candidate joined with "server", "server.js", without an existence test.
std::vector<std::filesystem::path> list_server_script_paths(
    std::vector<std::filesystem::path> candidates);

}  // namespace qv::server
