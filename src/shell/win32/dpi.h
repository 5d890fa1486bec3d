#pragma once
// The dots per inch of a window and the scale between logical and physical pixels.
// GetDpiForWindow is looked up at run time: systems before Windows 10 1607 lack it and give 96.

#include "platform/win/windows_api.h"

namespace qv::shell::win32 {

inline constexpr unsigned kBaseDpi = 96;

unsigned dpi_of(HWND window);
inline double scale_of(HWND window) {
  return static_cast<double>(dpi_of(window)) / kBaseDpi;
}

// The outer rectangle of a window of these styles whose client area is `client`, at `dpi`
// (AdjustWindowRectExForDpi where the system has it, else the frame at the system's DPI).
RECT frame_for_client(RECT client, DWORD style, DWORD ex_style, unsigned dpi);

// Makes the process see each monitor's real DPI (per-monitor v2 where the system has it, else
// the system's DPI), so that the system does not stretch our windows' pixels: the window code
// scales logical pixels itself. Nothing changes when the executable's manifest chose already.
void become_dpi_aware();

// Logical pixels to physical ones at `scale`, rounded to the nearest pixel.
int to_physical(double logical, double scale);
double to_logical(int physical, double scale);

}  // namespace qv::shell::win32
