// The child program of the Windows process tests (not a test itself). Modes:
//   report <file> [<handle>]  writes its arguments, folder, environment, what it reads from
//                             standard input, the kinds of its output handles and the file
//                             behind <handle> (a handle value of the parent, in hex) to <file>,
//                             one "key=value" line each, as UTF-8; then "to-stdout" and
//                             "to-stderr" to those streams
//   streams <n>               writes n bytes of 'o' to standard output and n of 'e' to
//                             standard error
//   console <file>            writes whether it has a console window ("console_window=1" or
//                             "=0") to <file>
//   exit <code>               ends with that exit code
//   sleep                     waits until it is ended
//   family <file>             starts itself in "sleep" mode, writes that grandchild's id to
//                             <file> and waits until it is ended
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

void write_all(HANDLE to, const std::string& text) {
  DWORD written = 0;
  WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The file a handle value names in this process, or "none".
std::string file_behind(const wchar_t* hex) {
  const auto value = static_cast<std::uintptr_t>(std::wcstoull(hex, nullptr, 16));
  const auto handle = reinterpret_cast<HANDLE>(value);
  DWORD flags = 0;
  if (!GetHandleInformation(handle, &flags)) return "none";
  wchar_t path[1024] = {};
  const DWORD n = GetFinalPathNameByHandleW(handle, path, 1024, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= 1024) return "unnamed";
  return utf8(path);
}

int report(int argc, wchar_t** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) out += "arg=" + utf8(argv[i]) + "\n";
  wchar_t cwd[1024] = {};
  GetCurrentDirectoryW(1024, cwd);
  out += "cwd=" + utf8(cwd) + "\n";
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) {
      out += "env=" + utf8(at) + "\n";
    }
    FreeEnvironmentStringsW(block);
  }
  char byte = 0;
  DWORD got = 0;
  const BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
  out += "stdin_read=" + std::string(read ? std::to_string(got) : "failed") + "\n";
  if (argc >= 4) out += "handle=" + file_behind(argv[3]) + "\n";
  // 1: a file on disk, 2: a character device such as the null device.
  out += "stdout_type=" + std::to_string(GetFileType(GetStdHandle(STD_OUTPUT_HANDLE))) + "\n";
  out += "stderr_type=" + std::to_string(GetFileType(GetStdHandle(STD_ERROR_HANDLE))) + "\n";
  out += "end=1\n";

  const HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  write_all(file, out);
  CloseHandle(file);
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), "to-stdout\n");
  write_all(GetStdHandle(STD_ERROR_HANDLE), "to-stderr\n");
  return 0;
}

}  // namespace

// Whether the process has a console window (one shown on the desktop): 1 or 0.
int console(const wchar_t* path) {
  const std::string out =
      "console_window=" + std::string(GetConsoleWindow() != nullptr ? "1" : "0") + "\nend=1\n";
  const HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  write_all(file, out);
  CloseHandle(file);
  return 0;
}

int family(const wchar_t* path) {
  wchar_t self[1024] = {};
  if (GetModuleFileNameW(nullptr, self, 1024) == 0) return 2;
  std::wstring command = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return 3;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  const std::wstring partial = std::wstring(path) + L".partial";
  const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  write_all(file, std::to_string(started.dwProcessId));
  CloseHandle(file);
  // The reader never sees half a number.
  if (!MoveFileExW(partial.c_str(), path, MOVEFILE_REPLACE_EXISTING)) return 5;
  Sleep(INFINITE);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"report") == 0) return report(argc, argv);
  if (argc >= 3 && std::wcscmp(argv[1], L"console") == 0) return console(argv[2]);
  if (argc >= 3 && std::wcscmp(argv[1], L"family") == 0) return family(argv[2]);
  if (argc >= 3 && std::wcscmp(argv[1], L"streams") == 0) {
    const long n = std::wcstol(argv[2], nullptr, 10);
    const std::string o(static_cast<std::size_t>(n), 'o');
    const std::string e(static_cast<std::size_t>(n), 'e');
    // Interleaved in pieces, so that both pipes fill while the other is being written.
    constexpr std::size_t kPiece = 4096;
    for (std::size_t at = 0; at < o.size(); at += kPiece) {
      write_all(GetStdHandle(STD_OUTPUT_HANDLE), o.substr(at, kPiece));
      write_all(GetStdHandle(STD_ERROR_HANDLE), e.substr(at, kPiece));
    }
    return 0;
  }
  if (argc >= 3 && std::wcscmp(argv[1], L"exit") == 0) {
    return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  }
  if (argc >= 2 && std::wcscmp(argv[1], L"sleep") == 0) {
    Sleep(INFINITE);
  }
  return 64;
}
