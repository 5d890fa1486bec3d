// Where a page's moves and resizes leave a window: always wholly inside the monitor's usable area
// when it fits, its top left corner there when it does not.
#include "shell/plugins/window_reach.h"

#include <gtest/gtest.h>

namespace qv::shell::plugins {
namespace {

// A 1920 x 1080 screen with a 32 pixel panel at the top.
constexpr WindowGeometry kArea{0, 32, 1920, 1048};
// A second monitor to the right of the first, with its own panel at the bottom.
constexpr WindowGeometry kRightArea{1920, 0, 1280, 990};

Backend::WindowState window(double inner_w, double inner_h, double frame_w, double frame_h) {
  Backend::WindowState s;
  s.inner = {0, 0, inner_w, inner_h};
  s.outer = {0, 0, inner_w + frame_w, inner_h + frame_h};
  return s;
}

TEST(WindowReachTest, PositionsKeepTheWholeWindowInTheUsableArea) {
  struct Case {
    const char* name;
    Point wanted;
    Backend::WindowState window;
    WindowGeometry area;
    Point expected;
  };
  const Case cases[] = {
      {"inside stays", {100, 100}, window(1280, 800, 0, 0), kArea, {100, 100}},
      {"far right and down", {50000, 50000}, window(1280, 800, 0, 0), kArea, {640, 280}},
      {"past the X wrap", {32768, 40000}, window(1280, 800, 0, 0), kArea, {640, 280}},
      {"far left and up", {-50000, -50000}, window(1280, 800, 0, 0), kArea, {0, 32}},
      {"under the panel", {10, 0}, window(1280, 800, 0, 0), kArea, {10, 32}},
      {"frame counts", {50000, 50000}, window(1280, 800, 10, 40), kArea, {630, 240}},
      {"exact fit", {0, 0}, window(1920, 1048, 0, 0), kArea, {0, 32}},
      {"larger than the area", {300, 300}, window(2400, 1400, 0, 0), kArea, {0, 32}},
      {"other monitor", {0, 5000}, window(1000, 700, 0, 0), kRightArea, {1920, 290}},
      {"fraction kept", {10.5, 40.25}, window(1280, 800, 0, 0), kArea, {10.5, 40.25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Point at = fit_position(c.wanted, c.window, c.area);
    EXPECT_DOUBLE_EQ(at.x, c.expected.x);
    EXPECT_DOUBLE_EQ(at.y, c.expected.y);
  }
}

TEST(WindowReachTest, SizesLeaveRoomForTheFrameInTheUsableArea) {
  struct Case {
    const char* name;
    Size wanted;
    Backend::WindowState window;
    WindowGeometry area;
    Size expected;
  };
  const Case cases[] = {
      {"fits", {1000, 700}, window(1280, 800, 0, 0), kArea, {1000, 700}},
      {"too large", {90000, 90000}, window(1280, 800, 0, 0), kArea, {1920, 1048}},
      {"too wide only", {5000, 700}, window(1280, 800, 0, 0), kArea, {1920, 700}},
      {"frame counts", {90000, 90000}, window(1280, 800, 10, 40), kArea, {1910, 1008}},
      {"tiny stays tiny", {1, 1}, window(1280, 800, 10, 40), kArea, {1, 1}},
      {"frame larger than the area", {500, 500}, window(10, 10, 3000, 3000), kArea, {1, 1}},
      {"other monitor", {5000, 5000}, window(1000, 700, 0, 0), kRightArea, {1280, 990}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Size size = fit_size(c.wanted, c.window, c.area);
    EXPECT_DOUBLE_EQ(size.width, c.expected.width);
    EXPECT_DOUBLE_EQ(size.height, c.expected.height);
  }
}

}  // namespace
}  // namespace qv::shell::plugins
