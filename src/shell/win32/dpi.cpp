/*
 * Finds the newer DPI functions of user32 by name at run time and falls back to the older calls
 * where they are absent, so the same binary runs on systems with and without them. It measures the
 * frame of a window for a given client size and DPI, sets the process's DPI awareness once, and
 * converts between logical and physical pixels at a window's scale.
 */
#include "shell/win32/dpi.h"

#include <cmath>

namespace qv::shell::win32 {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SetAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using GetAwarenessContextFn = HANDLE(WINAPI*)();
using AreContextsEqualFn = BOOL(WINAPI*)(HANDLE, HANDLE);

// DPI_AWARENESS_CONTEXT_UNAWARE and _PER_MONITOR_AWARE_V2, as the system defines them.
const HANDLE kUnaware = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kPerMonitorV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));

// Looks up `name` in the user32 already loaded into the process, without loading it; null when the
// module or the function is absent. The cast through void* is needed because GetProcAddress
// returns a function pointer of another type.
template <class Function>
Function user32_function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

}  // namespace

RECT frame_for_client(RECT client, DWORD style, DWORD ex_style, unsigned dpi) {
  // Static: the lookup happens once, on the first call.
  static const auto adjust_for_dpi = user32_function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  RECT outer = client;
  const BOOL done = adjust_for_dpi != nullptr
                        ? adjust_for_dpi(&outer, style, FALSE, ex_style, dpi)
                        : ::AdjustWindowRectEx(&outer, style, FALSE, ex_style);
  // When the adjustment fails, the caller gets the client rectangle back rather than an undefined
  // one.
  return done ? outer : client;
}

void become_dpi_aware() {
  const auto set_context = user32_function<SetAwarenessContextFn>("SetProcessDpiAwarenessContext");
  const auto get_context = user32_function<GetAwarenessContextFn>("GetThreadDpiAwarenessContext");
  const auto equal = user32_function<AreContextsEqualFn>("AreDpiAwarenessContextsEqual");
  // A context that is no longer unaware was already chosen, by the manifest or an earlier call,
  // and is left as it is.
  if (get_context != nullptr && equal != nullptr && !equal(get_context(), kUnaware)) return;
  if (set_context != nullptr && set_context(kPerMonitorV2)) return;
  // Older systems, and Wine, which refuses per-monitor v2: aware of the system's DPI.
  ::SetProcessDPIAware();
}

unsigned dpi_of(HWND window) {
  static const auto function = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
  if (function == nullptr || window == nullptr) return kBaseDpi;
  const UINT dpi = function(window);
  // GetDpiForWindow gives 0 for a handle that is not a window; the base DPI stands in.
  return dpi == 0 ? kBaseDpi : dpi;
}

// lround rounds halves away from zero: 101 logical pixels at 1.25 is 126.25, giving 126; 10.5 at
// 1.5 is 15.75, giving 16.
int to_physical(double logical, double scale) {
  return static_cast<int>(std::lround(logical * scale));
}

double to_logical(int physical, double scale) {
  return static_cast<double>(physical) / scale;
}

}  // namespace qv::shell::win32
