// clang-format off
#include "platform/win/windows_api.h"
#include <iphlpapi.h>
// clang-format on

#include <charconv>
#include <optional>
#include <vector>

#include "platform/process.h"
#include "platform/tcp_listing.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide_text.h"

namespace qv::platform {

Result<std::string, IoError> tcp_listing() {
  // All connections and listeners, numeric, with the owning process id, TCP only. The exit
  // status and standard error do not matter: the listing is what was printed.
  auto captured = run_and_capture("netstat", {"-ano", "-p", "TCP"});
  if (!captured) return Unexpected{captured.error()};
  return std::move(captured.value().out);
}

namespace {

// The table of one address family's listeners with their owners, grown until it fits.
Result<std::vector<unsigned char>, IoError> listener_table(ULONG family) {
  std::vector<unsigned char> buffer(16 * 1024);
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD rc =
        ::GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (rc == NO_ERROR) return buffer;
    if (rc != ERROR_INSUFFICIENT_BUFFER) return Unexpected{IoError::from_os(static_cast<int>(rc))};
    buffer.resize(static_cast<std::size_t>(size) + 4096);  // it may grow meanwhile
  }
  return Unexpected{IoError::own("the listener table keeps growing")};
}

// Id 0 is the idle process, which holds no socket: a system that says 0 does not tell owners.
PortListener listener_of(DWORD owner) {
  PortListener listener;
  if (owner != 0) {
    listener.pid = static_cast<std::int64_t>(owner);
  } else {
    listener.owners_reported = false;
  }
  return listener;
}

}  // namespace

Result<std::vector<PortListener>, IoError> loopback_port_listeners(std::uint16_t port) {
  std::vector<PortListener> listeners;
  auto v4 = listener_table(AF_INET);
  if (!v4) return Unexpected{v4.error()};
  const auto* table4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.value().data());
  for (DWORD i = 0; i < table4->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table4->table[i];
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
    const DWORD address = ntohl(row.dwLocalAddr);
    if (address != INADDR_LOOPBACK && address != INADDR_ANY) continue;
    listeners.push_back(listener_of(row.dwOwningPid));
  }
  // A system without IPv6 has no such table.
  if (auto v6 = listener_table(AF_INET6)) {
    const auto* table6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.value().data());
    for (DWORD i = 0; i < table6->dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& row = table6->table[i];
      if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
      // Any address (::), or 127.0.0.1 or any address in mapped form (::ffff:a.b.c.d).
      const UCHAR* a = row.ucLocalAddr;
      bool zero_prefix = true;
      for (int k = 0; k < 10; ++k) zero_prefix = zero_prefix && a[k] == 0;
      const bool any = zero_prefix && a[10] == 0 && a[11] == 0 && a[12] == 0 && a[13] == 0 &&
                       a[14] == 0 && a[15] == 0;
      const bool mapped = zero_prefix && a[10] == 0xFF && a[11] == 0xFF &&
                          ((a[12] == 127 && a[13] == 0 && a[14] == 0 && a[15] == 1) ||
                           (a[12] == 0 && a[13] == 0 && a[14] == 0 && a[15] == 0));
      if (any || mapped) listeners.push_back(listener_of(row.dwOwningPid));
    }
  }
  return listeners;
}

Result<void, IoError> force_end_process(std::string_view process_id) {
  // The id goes to taskkill as it is: taskkill itself refuses what is not a process id.
  auto captured =
      run_and_capture("taskkill", {"/F", "/PID", std::filesystem::path(win::to_wide(process_id))});
  if (!captured) return Unexpected{captured.error()};
  const ExitStatus& status = captured.value().status;
  if (status.code != 0) {
    return Unexpected{
        IoError::own("taskkill failed with exit code " + std::to_string(status.code.value_or(-1)))};
  }
  return {};
}

namespace {

// The user SID of a process's token, as bytes; nothing when the token cannot be read (no
// right to the process, or a system that does not tell).
std::optional<std::vector<unsigned char>> token_user(HANDLE process) {
  HANDLE token_handle = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token_handle)) return std::nullopt;
  const win::UniqueHandle token(token_handle);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::nullopt;
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (sid == nullptr || !::IsValidSid(sid)) return std::nullopt;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// True only when both users can be read and differ: an owner that cannot be read is ended as
// before (Wine's listing names no owners at all).
bool runs_as_another_user(std::string_view process_id) {
  DWORD pid = 0;
  const auto [end, ec] =
      std::from_chars(process_id.data(), process_id.data() + process_id.size(), pid);
  if (ec != std::errc() || end != process_id.data() + process_id.size() || pid == 0) return false;
  const win::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return false;
  const auto theirs = token_user(process.get());
  if (!theirs) return false;
  const auto ours = token_user(::GetCurrentProcess());
  return ours && *ours != *theirs;
}

}  // namespace

Result<void, IoError> stop_listed_process(std::string_view process_id,
                                          std::chrono::milliseconds grace) {
  (void)grace;  // taskkill /F ends the process before it returns
  // Run with the rights to end anyone's program, the launcher still ends only its user's own.
  if (runs_as_another_user(process_id)) return Unexpected{IoError::own("another user's process")};
  return force_end_process(process_id);
}

}  // namespace qv::platform
