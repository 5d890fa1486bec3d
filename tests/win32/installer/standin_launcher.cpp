// A stand-in for the launcher in the installer tests, named quorvantelios.exe in the installed
// folder: it appends its command line to the file named by QV_STANDIN_LAUNCHER_RECORD (when
// set) and then runs until it is ended, as the launcher does, so the tests can see that the
// Start-menu shortcut and start at login reach it and that setup and uninstall end it.
#include <windows.h>

#include <string>

namespace {

void record_command_line() {
  wchar_t record[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"QV_STANDIN_LAUNCHER_RECORD", record, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring line = std::wstring(GetCommandLineW()) + L"\n";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  record_command_line();
  Sleep(INFINITE);
  return 0;
}
