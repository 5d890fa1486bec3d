#include "server/server_launch.h"

#include <string>
#include <system_error>
#include <utility>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "server/port_cleanup.h"
#include "server/server_location.h"
#include "server/server_port.h"
#include "server/server_process.h"

namespace qv::server {
namespace {

// The child runs in the script's folder, so a path relative to the launcher's folder (the
// resource folder fallback ".") would name the wrong file there.
std::filesystem::path absolute_or_same(const std::filesystem::path& path) {
  if (path.is_absolute()) return path;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute;
}

}  // namespace

Result<platform::ChildProcess, LaunchError> launch_server_on_port(
    const std::filesystem::path& resource_dir, const std::filesystem::path& log_dir,
    std::uint16_t port) {
  free_port(port);

  const auto base_dirs = candidate_base_dirs(resource_dir);
  const auto script = find_server_script(base_dirs);
  if (!script) return Unexpected<LaunchError>{ServerMissing{list_server_script_paths(base_dirs)}};
  const std::filesystem::path script_path =
      platform::strip_verbatim_prefix(absolute_or_same(*script));
  const std::filesystem::path server_dir = script_path.parent_path();

  const auto found_runtime = find_node_runtime(base_dirs);
  // A bare "node" is left to the process start's program search.
  const std::filesystem::path runtime = platform::strip_verbatim_prefix(
      found_runtime ? absolute_or_same(*found_runtime) : std::filesystem::path("node"));

  // The folder's own fault is the one to report: opening a file in a folder that could not be
  // made would only say that there is no such folder.
  if (auto made = platform::create_dir_all(log_dir); !made) {
    return Unexpected<LaunchError>{LogsUnwritable{io_error_text(made.error())}};
  }
  keep_previous_logs(log_dir);

  auto out_log = platform::create_file(platform::join_name(log_dir, kStdoutLogName));
  if (!out_log) return Unexpected<LaunchError>{LogsUnwritable{io_error_text(out_log.error())}};
  auto err_log = platform::create_file(platform::join_name(log_dir, kStderrLogName));
  if (!err_log) return Unexpected<LaunchError>{LogsUnwritable{io_error_text(err_log.error())}};

  platform::SpawnRequest request;
  request.program = runtime;
  request.args = {script_path};
  request.working_dir = server_dir;
  request.added_env = {
      {"PORT", std::to_string(port)}, {"HOSTNAME", "127.0.0.1"}, {"NODE_ENV", "production"}};
  request.out = platform::OutputTarget::to_file(out_log.value());
  request.err = platform::OutputTarget::to_file(err_log.value());
  auto child = platform::spawn_process(request);
  if (!child) return Unexpected<LaunchError>{SpawnFailed{io_error_text(child.error())}};
  // Our handles on the log files close here; the child holds its own.
  out_log->close();
  err_log->close();

  platform::ChildProcess watch(child.value().state());
  auto slot = SERVER_PROCESS.lock();
  if (slot.poisoned()) throw ServerSlotPoisoned();
  // A child already there is released, not ended.
  *slot = std::move(child).value();
  return watch;
}

Result<platform::ChildProcess, LaunchError> launch_server(const std::filesystem::path& resource_dir,
                                                          const std::filesystem::path& log_dir) {
  return launch_server_on_port(resource_dir, log_dir, SERVER_PORT);
}

}  // namespace qv::server
