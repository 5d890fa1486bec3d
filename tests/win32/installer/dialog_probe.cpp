// Reads Setup's windows from inside the prefix, for the installer test: the wizard's pages and
// the questions are Win32 dialogs whose controls X tools cannot see.
//
//   dialog_probe TITLE FILE   writes every top-level window of that title (blanks at its end not
//                             counted) and, below each, its
//                             controls, one per line (UTF-8, tab-separated):
//                               window  <handle>
//                               <class> <visible 0/1> <checked 0/1> <text>
//                             0 when a window was found, 2 when none
#include <windows.h>

#include <string>

namespace {

struct Search {
  const wchar_t* title;
  std::wstring out;
  bool found = false;
};

std::wstring text_of(HWND window) {
  wchar_t text[2048] = {};
  ::GetWindowTextW(window, text, 2048);
  std::wstring line(text);
  for (wchar_t& c : line) {
    if (c == L'\t' || c == L'\r' || c == L'\n') c = L' ';
  }
  return line;
}

BOOL CALLBACK add_control(HWND control, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  wchar_t name[256] = {};
  ::GetClassNameW(control, name, 256);
  const bool checked =
      ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED && std::wstring(name) == L"Button";
  search->out += std::wstring(name) + L"\t" + (::IsWindowVisible(control) ? L"1" : L"0") + L"\t" +
                 (checked ? L"1" : L"0") + L"\t" + text_of(control) + L"\n";
  return TRUE;
}

BOOL CALLBACK add_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  std::wstring title = text_of(window);
  // The wizard's caption ends in a blank on the progress and finish pages.
  while (!title.empty() && title.back() == L' ') title.pop_back();
  if (!::IsWindowVisible(window) || title != search->title) return TRUE;
  search->found = true;
  search->out += L"window\t" + std::to_wstring(reinterpret_cast<UINT_PTR>(window)) + L"\n";
  ::EnumChildWindows(window, add_control, data);  // every descendant, the inner page's too
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 64;
  Search search{argv[1], {}, false};
  ::EnumWindows(add_window, reinterpret_cast<LPARAM>(&search));
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, search.out.c_str(), static_cast<int>(search.out.size()),
                            nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, search.out.c_str(), static_cast<int>(search.out.size()),
                        utf8.data(), size, nullptr, nullptr);
  HANDLE file = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  ::CloseHandle(file);
  return search.found ? 0 : 2;
}
