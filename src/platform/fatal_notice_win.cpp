#include "platform/fatal_notice.h"
#include "platform/win/wide_text.h"
// clang-format off
#include "platform/win/windows_api.h"
#include <shellapi.h>  // after <windows.h>
// clang-format on

namespace qv::platform {

namespace {

// Where the user can act, the box explains and asks; Yes opens the page in the user's browser.
void show_remedy(const std::wstring& title, const FatalRemedy& remedy, std::string_view name) {
  const std::wstring text = win::to_wide(remedy_text(remedy, name));
  const int answer =
      ::MessageBoxW(nullptr, text.c_str(), title.c_str(),
                    MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST | MB_TASKMODAL);
  if (answer != IDYES) return;
  const std::wstring url = win::to_wide(remedy.url);
  ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

void show_system_fatal_notice(std::string_view title, std::string_view text) {
  const std::wstring wide_title = win::to_wide(title);
  if (const std::optional<FatalRemedy> remedy = take_fatal_remedy()) {
    show_remedy(wide_title, *remedy, title);
    return;
  }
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
