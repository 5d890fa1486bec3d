// The stand-in server and the end of a process as POSIX shows them.

#include <fstream>
#include <string>

#include "launcher_harness.h"

namespace qv::launcher::testing {

platform::ChildProcess start_stand_in_server() {
  platform::SpawnRequest request;
  request.program = "sleep";
  request.args = {"60"};
  auto child = platform::spawn_process(request);
  if (!child) ADD_FAILURE() << "cannot start sleep: " << platform::io_error_text(child.error());
  return std::move(child).value();
}

bool process_ended(std::int64_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(") ");
  return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}
}  // namespace qv::launcher::testing
