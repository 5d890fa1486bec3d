// Started at login by the start-at-login test: writes the arguments that the shell reads from
// the system, each followed by a NUL byte, to "<its own path>.args".
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/windows_api.h"
#include "shell/app.h"

int main() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  // Written beside and renamed, so that the test never reads half a file.
  const std::wstring done = self + L".args";
  const std::wstring partial = done + L".partial";
  {
    std::ofstream out(std::filesystem::path(partial), std::ios::binary | std::ios::trunc);
    for (const auto& arg : qv::shell::command_line_args()) out << arg << '\0';
    if (!out.flush()) return 1;
  }
  return ::MoveFileExW(partial.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
