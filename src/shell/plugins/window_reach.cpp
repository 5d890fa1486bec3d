/*
 * Clamps a requested window size and position to the work area of the window's monitor, one axis
 * at a time. fit_size takes the frame into account so that the outer window fits, and fit_position
 * keeps the whole outer window inside the area.
 */
#include "shell/plugins/window_reach.h"

#include <algorithm>

namespace qv::shell::plugins {
namespace {

// Example: wanted 2000, room 1920, frame 16 gives 1904; even a frame wider than the room still
// gives 1.
double fit_length(double wanted, double frame, double room) {
  return std::max(1.0, std::min(wanted, room - frame));
}

double fit_start(double wanted, double length, double area_start, double area_length) {
  // Example: an area of 0 to 1920 and a length of 800 give last 1120, so a wanted 1500 becomes
  // 1120; a window longer than the area gets last equal to area_start.
  const double last = area_start + std::max(0.0, area_length - length);
  return std::clamp(wanted, area_start, last);
}

}  // namespace

Size fit_size(Size wanted, const Backend::WindowState& window, const WindowGeometry& area) {
  // max with 0 keeps an outer size smaller than the inner one from widening the room.
  const double frame_width = std::max(0.0, window.outer.width - window.inner.width);
  const double frame_height = std::max(0.0, window.outer.height - window.inner.height);
  return {fit_length(wanted.width, frame_width, area.width),
          fit_length(wanted.height, frame_height, area.height)};
}

Point fit_position(Point wanted, const Backend::WindowState& window, const WindowGeometry& area) {
  return {fit_start(wanted.x, window.outer.width, area.x, area.width),
          fit_start(wanted.y, window.outer.height, area.y, area.height)};
}

}  // namespace qv::shell::plugins
