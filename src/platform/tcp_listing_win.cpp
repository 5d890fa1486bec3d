// clang-format off
#include "platform/win/windows_api.h"
#include <iphlpapi.h>
// clang-format on

#include <vector>

#include "platform/process.h"
#include "platform/tcp_listing.h"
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

}  // namespace qv::platform
