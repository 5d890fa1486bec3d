#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/fd_util_posix.h"
#include "platform/process_tree.h"

namespace qv::platform {
namespace {

struct StatLine {
  std::int64_t ppid = 0;
  std::uint64_t start_ticks = 0;  // since boot, in clock ticks
};

// /proc/<pid>/stat: "pid (comm) state ppid ... starttime(22nd field) ...". The name may hold
// blanks and parentheses, so the fields are counted from the last ')'.
Result<StatLine, IoError> read_stat(std::int64_t pid) {
  auto text = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return Unexpected{text.error()};
  const std::string& s = text.value();
  const std::size_t close = s.rfind(')');
  if (close == std::string::npos) return Unexpected{IoError::own("unreadable process status")};
  // Fields after the name, counted from 3 (state).
  std::string_view rest = std::string_view(s).substr(close + 1);
  StatLine line;
  int field = 2;
  std::size_t at = 0;
  while (at < rest.size() && field < 22) {
    while (at < rest.size() && rest[at] == ' ') ++at;
    std::size_t end = rest.find(' ', at);
    if (end == std::string_view::npos) end = rest.size();
    ++field;
    const std::string_view value = rest.substr(at, end - at);
    if (field == 4) std::from_chars(value.data(), value.data() + value.size(), line.ppid);
    if (field == 22) std::from_chars(value.data(), value.data() + value.size(), line.start_ticks);
    at = end;
  }
  if (field < 22) return Unexpected{IoError::own("unreadable process status")};
  return line;
}

}  // namespace

Result<bool, IoError> is_same_or_descendant(std::int64_t root_pid, std::int64_t pid) {
  if (root_pid <= 0 || pid <= 0) return false;
  auto current = read_stat(pid);
  if (!current) return Unexpected{current.error()};
  std::int64_t at = pid;
  StatLine line = current.value();
  // A chain is never longer than the number of processes; the bound only guards against a
  // table that changes under the walk.
  for (int depth = 0; depth < 65536; ++depth) {
    if (at == root_pid) return true;
    if (line.ppid <= 0) return false;
    auto parent = read_stat(line.ppid);
    if (!parent) return false;  // gone meanwhile: the chain is broken
    if (parent.value().start_ticks > line.start_ticks) return false;  // the id was given again
    at = line.ppid;
    line = parent.value();
  }
  return false;
}

Result<std::string, IoError> process_name(std::int64_t pid) {
  if (pid <= 0) return Unexpected{IoError::own("invalid process id")};
  auto comm = read_whole_file("/proc/" + std::to_string(pid) + "/comm");
  if (!comm) return Unexpected{comm.error()};
  std::string name = std::move(comm).value();
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

}  // namespace qv::platform
