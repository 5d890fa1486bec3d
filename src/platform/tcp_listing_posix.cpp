#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "platform/fd_util_posix.h"
#include "platform/proc_net_tcp_posix.h"
#include "platform/tcp_listing.h"

namespace qv::platform {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool parse_decimal(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// For each wanted socket inode, the processes holding a descriptor of it. Processes whose
// descriptors cannot be read (another user's) are passed over.
std::map<std::uint64_t, std::vector<std::int64_t>> socket_owners(
    const std::set<std::uint64_t>& wanted) {
  std::map<std::uint64_t, std::vector<std::int64_t>> owners;
  if (wanted.empty()) return owners;
  DirPtr proc(::opendir("/proc"));
  if (!proc) return owners;
  constexpr std::string_view kPrefix = "socket:[";
  while (const dirent* entry = ::readdir(proc.get())) {
    std::int64_t pid = 0;
    if (!parse_decimal(entry->d_name, pid)) continue;
    const std::string fd_dir = "/proc/" + std::string(entry->d_name) + "/fd";
    DirPtr fds(::opendir(fd_dir.c_str()));
    if (!fds) continue;
    std::set<std::uint64_t> seen;  // a process listed once per socket, however many descriptors
    while (const dirent* fd_entry = ::readdir(fds.get())) {
      if (fd_entry->d_name[0] == '.') continue;
      char target[64] = {};
      const std::string link = fd_dir + "/" + fd_entry->d_name;
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string_view text(target, static_cast<std::size_t>(n));
      if (text.substr(0, kPrefix.size()) != kPrefix || text.back() != ']') continue;
      const std::string_view digits = text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1);
      std::uint64_t inode = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
      if (ec != std::errc() || end != digits.data() + digits.size()) continue;
      if (wanted.count(inode) != 0 && seen.insert(inode).second) owners[inode].push_back(pid);
    }
  }
  return owners;
}

Result<std::vector<procnet::Socket>, IoError> read_socket_tables() {
  auto v4 = read_whole_file("/proc/net/tcp");
  if (!v4) return Unexpected{v4.error()};
  std::vector<procnet::Socket> sockets = procnet::parse_table(v4.value(), false);
  // Missing when the system runs without IPv6.
  if (auto v6 = read_whole_file("/proc/net/tcp6")) {
    for (auto& s : procnet::parse_table(v6.value(), true)) sockets.push_back(std::move(s));
  }
  return sockets;
}

// The local addresses whose listeners a connection to 127.0.0.1 can reach.
bool takes_loopback_connections(std::string_view address) {
  for (const std::string_view reachable :
       {"127.0.0.1", "0.0.0.0", "[::]", "[::ffff:127.0.0.1]", "[::ffff:0.0.0.0]"}) {
    if (address == reachable) return true;
  }
  return false;
}

std::string user_name(std::uint32_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found) == 0 &&
      found != nullptr && found->pw_name != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

}  // namespace

Result<std::vector<PortListener>, IoError> loopback_port_listeners(std::uint16_t port) {
  auto sockets = read_socket_tables();
  if (!sockets) return Unexpected{sockets.error()};
  const std::string suffix = ":" + std::to_string(port);
  std::vector<const procnet::Socket*> matching;
  std::set<std::uint64_t> inodes;
  for (const auto& s : sockets.value()) {
    if (s.state != "LISTENING" || s.local.size() <= suffix.size()) continue;
    if (s.local.compare(s.local.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    if (!takes_loopback_connections(
            std::string_view(s.local).substr(0, s.local.size() - suffix.size()))) {
      continue;
    }
    matching.push_back(&s);
    if (s.inode != 0) inodes.insert(s.inode);
  }
  const auto owners = socket_owners(inodes);
  std::vector<PortListener> listeners;
  for (const procnet::Socket* s : matching) {
    const std::string user = user_name(s->uid);
    const auto it = s->inode != 0 ? owners.find(s->inode) : owners.end();
    if (it == owners.end() || it->second.empty()) {
      listeners.push_back(PortListener{std::nullopt, user});
      continue;
    }
    for (const std::int64_t pid : it->second) listeners.push_back(PortListener{pid, user});
  }
  return listeners;
}

Result<std::string, IoError> tcp_listing() {
  auto read = read_socket_tables();
  if (!read) return Unexpected{read.error()};
  const std::vector<procnet::Socket>& sockets = read.value();
  // Only the launcher's own user's sockets get their owners: run with the rights to end anyone's
  // program, the launcher still ends only its user's own.
  const std::uint32_t own_uid = ::geteuid();
  std::set<std::uint64_t> inodes;
  for (const auto& s : sockets) {
    if (s.inode != 0 && s.uid == own_uid) inodes.insert(s.inode);
  }
  return procnet::format_listing(sockets, socket_owners(inodes));
}

namespace {

// Digits only: "0" or a negative id would signal a whole process group or every process.
Result<pid_t, IoError> process_id_of(std::string_view process_id) {
  std::int64_t pid = 0;
  const bool digits_only =
      !process_id.empty() && process_id.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits_only || !parse_decimal(process_id, pid) || pid <= 0 || pid > INT_MAX) {
    return Unexpected{IoError::own("invalid process id")};
  }
  return static_cast<pid_t>(pid);
}

// Readable once the process has ended.
bool ends_within(int pidfd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watch{pidfd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A member that has ended but waits for its parent to reap it counts as ended.
bool group_has_running_member(pid_t group) {
  DirPtr proc(::opendir("/proc"));
  if (!proc) return false;
  while (const dirent* entry = ::readdir(proc.get())) {
    std::int64_t pid = 0;
    if (!parse_decimal(entry->d_name, pid)) continue;
    auto stat = read_whole_file("/proc/" + std::string(entry->d_name) + "/stat");
    if (!stat) continue;
    // "pid (name) state ppid pgrp ...": counted from the last ')', as the name may hold any.
    const std::string& text = stat.value();
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) continue;
    const char state = text[close + 2];
    long long ppid = 0;
    long long pgrp = 0;
    if (std::sscanf(text.c_str() + close + 4, "%lld %lld", &ppid, &pgrp) != 2) continue;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace

Result<void, IoError> force_end_process(std::string_view process_id) {
  auto pid = process_id_of(process_id);
  if (!pid) return Unexpected{pid.error()};
  if (::kill(pid.value(), SIGKILL) != 0) return Unexpected{IoError::last_os_error()};
  return {};
}

Result<void, IoError> stop_listed_process(std::string_view process_id,
                                          std::chrono::milliseconds grace) {
  auto pid = process_id_of(process_id);
  if (!pid) return Unexpected{pid.error()};
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid.value(), 0U));
  if (pidfd < 0) return Unexpected{IoError::last_os_error()};
  // A process that leads its group (our own server of an earlier run does) is ended with its
  // group, so that its helpers do not hold the port on. Asked while the descriptor holds the
  // process: its id, and so its group's, cannot have been given again.
  const bool leads_group = ::getpgid(pid.value()) == pid.value();
  const auto send = [&](int sig) {
    if (leads_group) return ::kill(-pid.value(), sig) == 0;
    return ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0U) == 0;
  };
  const auto ended = [&](std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!ends_within(pidfd, limit)) return false;
    // The group's other members are not our children: their end is seen in the process table.
    while (leads_group && group_has_running_member(pid.value())) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ::usleep(20 * 1000);
    }
    return true;
  };
  Result<void, IoError> outcome{};
  if (!send(SIGTERM)) {
    outcome = Unexpected{IoError::last_os_error()};
  } else if (!ended(grace)) {
    if (!send(SIGKILL)) {
      outcome = Unexpected{IoError::last_os_error()};
    } else if (!ended(grace)) {
      outcome = Unexpected{IoError::own("the process did not end")};
    }
  }
  ::close(pidfd);
  return outcome;
}

}  // namespace qv::platform
