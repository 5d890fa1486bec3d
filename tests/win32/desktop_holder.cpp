// Keeps a Wine prefix's desktop up for a whole test run. Without a display, Wine makes the
// desktop on a process's first window, in an explorer process that ends a second after the
// desktop's last user has gone; two programs that start while there is none race to start
// explorer, and the loser's windows fail ("the explorer process failed to start"). Started once
// before the tests, this program is the desktop's user until the Wine server is ended.
// It says "ready" on standard output once its window exists (retrying while explorer starts).

#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = ::DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"QvWineDesktopHolder";
  if (::RegisterClassExW(&window_class) == 0) return 1;
  HWND window = nullptr;
  for (int attempt = 0; attempt < 20 && window == nullptr; ++attempt) {
    window = ::CreateWindowExW(0, L"QvWineDesktopHolder", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, instance, nullptr);
    if (window == nullptr) ::Sleep(500);
  }
  if (window == nullptr) {
    std::fprintf(stderr, "desktop_holder: no window (error %lu)\n", ::GetLastError());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}
