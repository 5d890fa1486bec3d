#include "platform/fatal_notice.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"

namespace qv::platform {

void show_system_fatal_notice(std::string_view title, std::string_view text) {
  const std::wstring wide_title = win::to_wide(title);
  std::wstring wide_text = win::to_wide(text);
  // The report ends in a line feed, which the box would show as an empty line.
  while (!wide_text.empty() && (wide_text.back() == L'\n' || wide_text.back() == L'\r')) {
    wide_text.pop_back();
  }
  // No owner window: the program's windows may be the broken part. Shown on top, so that it is
  // not hidden behind other programs' windows.
  ::MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST | MB_TASKMODAL);
}

}  // namespace qv::platform
