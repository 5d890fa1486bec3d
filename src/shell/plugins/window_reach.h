#pragma once
// Where a page may put or how large it may make a window so that the user can still reach it:
// inside the usable area of the window's monitor (the screen less panels and docks). X also wraps
// coordinates past 32767, so a far-off position would not even stay off-screen on one side.

#include "shell/backend.h"

namespace qv::shell::plugins {

struct Size {
  double width = 0, height = 0;
};
struct Point {
  double x = 0, y = 0;
};

// The inner size `wanted` made small enough that the window with its frame (outer less inner)
// fits in `area`; never below 1 x 1.
Size fit_size(Size wanted, const Backend::WindowState& window, const WindowGeometry& area);

// The outer position `wanted` moved just far enough that the whole outer window lies in `area`;
// a window larger than the area is put at the area's top left, where its title bar is.
Point fit_position(Point wanted, const Backend::WindowState& window, const WindowGeometry& area);

}  // namespace qv::shell::plugins
