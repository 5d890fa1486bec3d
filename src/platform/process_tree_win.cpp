// clang-format off
#include "platform/win/windows_api.h"
#include <tlhelp32.h>
// clang-format on

#include <map>
#include <optional>

#include "platform/process_tree.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide_text.h"

namespace qv::platform {
namespace {

struct ProcessEntry {
  DWORD parent = 0;
  std::wstring exe;
};

Result<std::map<DWORD, ProcessEntry>, IoError> process_table() {
  win::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return Unexpected{IoError::last_os_error()};
  std::map<DWORD, ProcessEntry> table;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!::Process32FirstW(snapshot.get(), &entry)) return Unexpected{IoError::last_os_error()};
  do {
    table[entry.th32ProcessID] = ProcessEntry{entry.th32ParentProcessID, entry.szExeFile};
  } while (::Process32NextW(snapshot.get(), &entry));
  return table;
}

// The moment the process was created, as a FILETIME count; nothing when it cannot be opened.
std::optional<ULONGLONG> creation_time(DWORD pid) {
  win::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return std::nullopt;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

bool fits_dword(std::int64_t pid) {
  return pid > 0 && pid <= static_cast<std::int64_t>(MAXDWORD);
}

}  // namespace

Result<bool, IoError> is_same_or_descendant(std::int64_t root_pid, std::int64_t pid) {
  if (!fits_dword(root_pid) || !fits_dword(pid)) return false;
  auto table = process_table();
  if (!table) return Unexpected{table.error()};
  const auto& processes = table.value();
  DWORD at = static_cast<DWORD>(pid);
  if (processes.find(at) == processes.end()) {
    return Unexpected{IoError::own("no process with id " + std::to_string(pid))};
  }
  std::optional<ULONGLONG> at_created = creation_time(at);
  // Each step moves to an existing entry, and a cycle is cut by the creation-time test; the bound
  // guards against a table that does not show either.
  for (std::size_t depth = 0; depth <= processes.size(); ++depth) {
    if (at == static_cast<DWORD>(root_pid)) return true;
    const auto found = processes.find(at);
    if (found == processes.end()) return false;
    const DWORD parent = found->second.parent;
    if (parent == 0 || parent == at || processes.find(parent) == processes.end()) return false;
    // Windows keeps a parent's id in the child after the parent has ended, and gives the id to
    // new processes: a "parent" created after its child is a stranger.
    const std::optional<ULONGLONG> parent_created = creation_time(parent);
    if (!parent_created || !at_created || *parent_created > *at_created) return false;
    at = parent;
    at_created = parent_created;
  }
  return false;
}

Result<std::string, IoError> process_name(std::int64_t pid) {
  if (!fits_dword(pid)) return Unexpected{IoError::own("invalid process id")};
  auto table = process_table();
  if (!table) return Unexpected{table.error()};
  const auto found = table.value().find(static_cast<DWORD>(pid));
  if (found == table.value().end()) {
    return Unexpected{IoError::own("no process with id " + std::to_string(pid))};
  }
  return win::to_utf8(found->second.exe);
}

}  // namespace qv::platform
