/*
 * Builds the ordered list of base folders where the launch looks for its files, then checks that
 * list for the server script and the runtime. Each finder walks the bases in order, adds a fixed
 * relative path to each one and returns the first path that exists. list_server_script_paths
 * builds the same script paths without checking them, for the missing-server report.
 */
#include "server/server_location.h"

#include "platform/paths.h"

namespace qv::server {
namespace {

std::filesystem::path script_path(const std::filesystem::path& base) {
  return platform::join_name(platform::join_name(base, "server"), "server.js");
}

std::filesystem::path runtime_path(const std::filesystem::path& base) {
  return platform::join_name(platform::join_name(base, "bin"), platform::node_runtime_file_name());
}

// Candidates are walked in order, so an earlier base wins even when a later one also holds the
// file; an empty list yields nullopt.
template <class MakePath>
std::optional<std::filesystem::path> first_existing(std::vector<std::filesystem::path> candidates,
                                                    MakePath make_path) {
  for (const auto& base : candidates) {
    auto path = make_path(base);
    if (platform::path_exists(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> candidate_base_dirs(
    const std::filesystem::path& resource_dir,
    const Result<std::filesystem::path, platform::IoError>& exe_path) {
  std::vector<std::filesystem::path> dirs{resource_dir,
                                          platform::join_name(resource_dir, "resources")};
  // Without the executable's path, only the two entries based on the resource folder remain.
  if (!exe_path) return dirs;
  const std::filesystem::path& exe = exe_path.value();
  // Nothing to remove from an empty path or a bare root or drive.
  if (exe.empty() || !exe.has_relative_path()) return dirs;
  // For an executable at /opt/qv/qv this adds /opt/qv and /opt/qv/resources, after the two
  // resource entries.
  const std::filesystem::path exe_dir = exe.parent_path();
  dirs.push_back(exe_dir);
  dirs.push_back(platform::join_name(exe_dir, "resources"));
  return dirs;
}

std::vector<std::filesystem::path> candidate_base_dirs(const std::filesystem::path& resource_dir) {
  return candidate_base_dirs(resource_dir, platform::current_exe_path());
}

std::optional<std::filesystem::path> find_server_script(
    std::vector<std::filesystem::path> candidates) {
  return first_existing(std::move(candidates), script_path);
}

std::optional<std::filesystem::path> find_node_runtime(
    std::vector<std::filesystem::path> candidates) {
  return first_existing(std::move(candidates), runtime_path);
}

std::vector<std::filesystem::path> list_server_script_paths(
    std::vector<std::filesystem::path> candidates) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(candidates.size());
  // The paths come in the same order as the candidates, so the report lists them in search order.
  for (const auto& base : candidates) paths.push_back(script_path(base));
  return paths;
}

}  // namespace qv::server
