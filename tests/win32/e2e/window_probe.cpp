// Looks at and acts on the launcher's windows from outside, as a user would, for the
// end-to-end tests under Wine (whose virtual desktop draws every window into one X window, so
// X tools cannot tell them apart). The answer is the exit code.
//
//   window_probe visible TITLE   0: a window with that title is visible, 1: hidden, 2: none
//   window_probe close TITLE     asks the window to close (WM_CLOSE), as its close button does
//   window_probe tray-choose N   opens the launcher's notification-area menu as a right click
//                                on its icon does and chooses the N-th item (1 = first);
//                                0 when the menu opened, 2 when there is no icon, 3 no menu
//   window_probe dismiss TITLE   presses OK in the message box of that title: 0, or 2 for none
//   window_probe end-session TITLE  sends the window what the system sends at a logoff
//                                (WM_QUERYENDSESSION, then WM_ENDSESSION): 0 when it agreed to
//                                end, 1 when it refused, 2 for no window
//   window_probe terminate TITLE ends the process of that window outright, as the task manager
//                                does (TerminateProcess): 0, 1 when it failed, 2 for no window
//   window_probe move TITLE      moves the window 40 pixels right and 30 down, as dragging its
//                                title bar does: 0, 1 when it failed, 2 for no window
//   window_probe minimize TITLE  minimises the window, as its minimise button does: 0, or 2
//   window_probe box-text TITLE FILE  writes the words of the message box of that title and
//                                its buttons' labels to FILE (UTF-8, one per line): 0, or 2
//   window_probe press TITLE ID  presses the button ID (6 Yes, 7 No) of that message box: 0, or 2

#include <cwchar>
#include <string>

#define WIN32_LEAN_AND_MEAN
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace {

// Our notification icon's window: the class name starts with this.
constexpr wchar_t kTrayClassPrefix[] = L"QuorvanteliosTray";
constexpr UINT kTrayIconMessage = WM_APP + 2;
constexpr UINT kTrayIconId = 1;

bool has_tray_class(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return std::wcsncmp(name, kTrayClassPrefix, std::wcslen(kTrayClassPrefix)) == 0;
}

HWND find_tray_window() {
  for (HWND parent : {HWND_MESSAGE, HWND(nullptr)}) {
    HWND child = nullptr;
    while ((child = ::FindWindowExW(parent, child, nullptr, nullptr)) != nullptr) {
      if (has_tray_class(child)) return child;
    }
  }
  return nullptr;
}

HWND wait_for_menu(int tenths) {
  for (int i = 0; i < tenths; ++i) {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (menu && ::IsWindowVisible(menu)) return menu;
    ::Sleep(100);
  }
  return nullptr;
}

int tray_choose(int item) {
  HWND tray = find_tray_window();
  if (!tray) return 2;
  // NOTIFYICON_VERSION_4: the event and the icon id in lParam, the anchor point in wParam.
  const WPARAM anchor = MAKEWPARAM(1200, 780);
  for (UINT event : {UINT(WM_RBUTTONDOWN), UINT(WM_RBUTTONUP), UINT(WM_CONTEXTMENU)}) {
    ::PostMessageW(tray, kTrayIconMessage, anchor, MAKELPARAM(event, kTrayIconId));
  }
  HWND menu = wait_for_menu(100);
  if (!menu) return 3;
  // The menu's own loop reads the keys from its thread's queue.
  for (int i = 0; i < item; ++i) {
    ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    ::Sleep(50);
  }
  ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  return 0;
}

// The box's static texts and button labels, in the order of its child windows.
int box_text(const wchar_t* title, const wchar_t* file) {
  HWND box = ::FindWindowW(L"#32770", title);
  if (!box) return 2;
  std::wstring lines;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t text[4096] = {};
    ::GetWindowTextW(child, text, 4096);
    if (*text) lines += std::wstring(text) + L"\n";
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()), utf8.data(),
                        size, nullptr, nullptr);
  HANDLE out = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL wrote =
      ::WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  ::CloseHandle(out);
  return wrote ? 0 : 1;
}

int press(const wchar_t* title, long id) {
  HWND box = ::FindWindowW(L"#32770", title);
  if (!box) return 2;
  return ::PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(id), 0) ? 0 : 1;
}

}  // namespace

int main() {
  // The title holds an em dash: the arguments are read as the UTF-16 text they were given as.
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv && argc == 4 && std::wstring(argv[1]) == L"box-text") return box_text(argv[2], argv[3]);
  if (argv && argc == 4 && std::wstring(argv[1]) == L"press") {
    return press(argv[2], std::wcstol(argv[3], nullptr, 10));
  }
  if (!argv || argc != 3) return 64;
  const std::wstring command = argv[1];
  if (command == L"dismiss") {
    HWND box = ::FindWindowW(L"#32770", argv[2]);
    if (!box) return 2;
    return ::PostMessageW(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
  }
  if (command == L"visible" || command == L"close") {
    HWND window = ::FindWindowW(nullptr, argv[2]);
    if (!window) return 2;
    if (command == L"close") return ::PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    return ::IsWindowVisible(window) ? 0 : 1;
  }
  if (command == L"end-session" || command == L"terminate") {
    HWND window = ::FindWindowW(nullptr, argv[2]);
    if (!window) return 2;
    if (command == L"end-session") {
      const LPARAM logoff = ENDSESSION_LOGOFF;
      const LRESULT agreed = ::SendMessageW(window, WM_QUERYENDSESSION, 0, logoff);
      if (agreed == FALSE) return 1;
      ::SendMessageW(window, WM_ENDSESSION, TRUE, logoff);
      return 0;
    }
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process) return 1;
    const BOOL ended = ::TerminateProcess(process, 9);
    ::CloseHandle(process);
    return ended ? 0 : 1;
  }
  if (command == L"move" || command == L"minimize") {
    HWND window = ::FindWindowW(nullptr, argv[2]);
    if (!window) return 2;
    if (command == L"minimize")
      return ::PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0) ? 0 : 1;
    RECT at{};
    ::GetWindowRect(window, &at);
    return ::SetWindowPos(window, nullptr, at.left + 40, at.top + 30, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
  }
  if (command == L"tray-choose")
    return tray_choose(static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
  return 64;
}
