// The stand-in server and the end of a process as Windows shows them.

#include "launcher_harness.h"
#include "platform/win/unique_handle.h"
#include "platform/win/windows_api.h"

namespace qv::launcher::testing {

platform::ChildProcess start_stand_in_server() {
  platform::SpawnRequest request;
  request.program = QV_STAND_IN_SERVER;
  auto child = platform::spawn_process(request);
  if (!child) {
    ADD_FAILURE() << "cannot start the stand-in server: " << platform::io_error_text(child.error());
  }
  return std::move(child).value();
}

bool process_ended(std::int64_t pid) {
  platform::win::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  // No process of that id is left to open.
  if (!process.valid()) return true;
  return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace qv::launcher::testing
