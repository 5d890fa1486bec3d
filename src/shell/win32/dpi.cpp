#include "shell/win32/dpi.h"

#include <cmath>

namespace qv::shell::win32 {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <class Function>
Function user32_function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

}  // namespace

RECT frame_for_client(RECT client, DWORD style, DWORD ex_style, unsigned dpi) {
  static const auto adjust_for_dpi = user32_function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  RECT outer = client;
  const BOOL done = adjust_for_dpi != nullptr
                        ? adjust_for_dpi(&outer, style, FALSE, ex_style, dpi)
                        : ::AdjustWindowRectEx(&outer, style, FALSE, ex_style);
  return done ? outer : client;
}

unsigned dpi_of(HWND window) {
  static const auto function = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
  if (function == nullptr || window == nullptr) return kBaseDpi;
  const UINT dpi = function(window);
  return dpi == 0 ? kBaseDpi : dpi;
}

int to_physical(double logical, double scale) {
  return static_cast<int>(std::lround(logical * scale));
}

double to_logical(int physical, double scale) {
  return static_cast<double>(physical) / scale;
}

}  // namespace qv::shell::win32
