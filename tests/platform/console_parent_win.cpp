// A windowed program without a console, as the launcher is: starts the process probe twice, first
// by a plain CreateProcessW, to show what the desktop would otherwise get, then by the platform's
// process start. Usage: console_parent <probe> <report of the platform's start> <control report>
#include <string>

#include "platform/process.h"
#include "platform/win/unique_handle.h"
#include "platform/win/windows_api.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" console \"" + argv[3] + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return 4;
  }
  qv::platform::win::UniqueHandle process(started.hProcess);
  qv::platform::win::UniqueHandle thread(started.hThread);
  if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) return 5;

  qv::platform::SpawnRequest request;
  request.program = argv[1];
  request.args = {L"console", argv[2]};
  auto child = qv::platform::spawn_process(request);
  if (!child || !child->wait_for(std::chrono::seconds(60))) return 3;

  return 0;
}
