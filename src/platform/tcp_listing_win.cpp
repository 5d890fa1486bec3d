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

Result<void, IoError> stop_listed_process(std::string_view process_id,
                                          std::chrono::milliseconds grace) {
  (void)grace;  // taskkill /F ends the process before it returns
  return force_end_process(process_id);
}

}  // namespace qv::platform
