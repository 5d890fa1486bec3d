/*
 * Carries out the Backend calls against a shared HeadlessWorld, all under the world's one mutex.
 * Each call first checks that it runs on the loop thread; a call from anywhere else gets a failure
 * or false, and the world counts and journals it. Otherwise the call appends its own journal line,
 * edits plain records and calls changed_locked, which bumps the world's generation and wakes both
 * the loop and wait_until. Calls that edit one existing window go through change_window.
 */
#include "shell/headless/headless_backend.h"

#include <algorithm>

#include "shell/context/window_settings.h"

namespace qv::shell::headless {
namespace {

// This screen is used only to centre new windows: an 800 x 600 window lands at 560, 240.
constexpr double kScreenWidth = 1920;
constexpr double kScreenHeight = 1080;

std::string no_window(std::string_view label) {
  return "no window labelled \"" + std::string(label) + "\"";
}

// The minimum is applied before the maximum, so where a maximum is below the minimum, the maximum
// wins: with min 400, max 300 and a request of 200, the result is 300.
void clamp_size(WindowRecord& r, double& width, double& height) {
  width = std::max(width, r.min_width);
  height = std::max(height, r.min_height);
  if (r.max_width) width = std::min(width, *r.max_width);
  if (r.max_height) height = std::min(height, *r.max_height);
}

void set_geometry(WindowRecord& r, WindowGeometry g) {
  r.inner = g;
  r.outer = g;  // no decorations here
}

}  // namespace

// The journal line is the call, the label and any detail, e.g. "set_window_title main Hello", and
// it is written even when the label has no live window. `change` runs with the world's lock held,
// so it must not call anything that takes that lock again.
template <class F>
Result<void> HeadlessBackend::change_window(std::string_view call, std::string_view label,
                                            std::string detail, F change) {
  auto& w = *world_;
  std::lock_guard lock(w.mutex_);
  if (!w.check_loop_thread_locked(call))
    return fail(std::string(call) + " called off the loop thread");
  std::string line = std::string(call) + " " + std::string(label);
  if (!detail.empty()) line += " " + detail;
  w.journal_.push_back(std::move(line));
  HeadlessWorld::Window* window = w.find_live_locked(label);
  if (window == nullptr) {
    w.changed_locked();
    return fail(no_window(label));
  }
  change(window->record);
  w.changed_locked();
  return {};
}

// Labels must be unique only among live windows, so the label of a destroyed window can be used
// again.
Result<void> HeadlessBackend::create_window(const shell::context::WindowSettings& settings,
                                            std::string url) {
  auto& w = *world_;
  std::lock_guard lock(w.mutex_);
  if (!w.check_loop_thread_locked("create_window"))
    return fail("create_window called off the loop thread");
  w.journal_.push_back("create_window " + settings.label + " " + url);
  if (w.find_live_locked(settings.label) != nullptr) {
    w.changed_locked();
    return fail("a window labelled \"" + settings.label + "\" exists already");
  }
  WindowRecord r;
  r.label = settings.label;
  r.url = std::move(url);
  r.title = settings.title;
  r.visible = settings.visible;
  r.centered = settings.center;
  r.resizable = settings.resizable;
  // An unset minimum is 0, and an unset maximum means no upper clamp.
  r.min_width = settings.min_width.value_or(0);
  r.min_height = settings.min_height.value_or(0);
  r.max_width = settings.max_width;
  r.max_height = settings.max_height;
  r.scale_factor = w.options_.scale_factor;
  double width = settings.width, height = settings.height;
  clamp_size(r, width, height);
  WindowGeometry g{settings.x.value_or(0), settings.y.value_or(0), width, height};
  // Centring replaces any x and y given in the settings, using the size after clamping.
  if (settings.center) {
    g.x = (kScreenWidth - width) / 2;
    g.y = (kScreenHeight - height) / 2;
  }
  set_geometry(r, g);
  // A window takes the focus only if it is visible and asks for it, and it then takes the focus
  // from every other window.
  if (r.visible && settings.focus) {
    for (auto& other : w.windows_) other.record.focused = false;
    r.focused = true;
  }
  w.windows_.push_back(HeadlessWorld::Window{std::move(r)});
  w.changed_locked();
  return {};
}

// Off the loop thread this answers false, the same as for an absent window.
bool HeadlessBackend::has_window(std::string_view label) const {
  auto& w = *world_;
  std::lock_guard lock(w.mutex_);
  if (!w.check_loop_thread_locked("has_window")) return false;
  return w.find_live_locked(label) != nullptr;
}

Result<void> HeadlessBackend::show_window(std::string_view label) {
  return change_window("show_window", label, "", [](WindowRecord& r) { r.visible = true; });
}

Result<void> HeadlessBackend::hide_window(std::string_view label) {
  return change_window("hide_window", label, "", [](WindowRecord& r) {
    r.visible = false;
    r.focused = false;
  });
}

// windows_ is captured by reference, and the lambda reads it only inside change_window, under the
// lock. For a hidden window the call still succeeds and journals, but the focus does not change.
Result<void> HeadlessBackend::focus_window(std::string_view label) {
  auto& windows = world_->windows_;
  return change_window("focus_window", label, "", [&windows](WindowRecord& r) {
    if (!r.visible) return;  // a hidden window cannot take the focus
    for (auto& other : windows) other.record.focused = false;
    r.focused = true;
  });
}

Result<void> HeadlessBackend::set_window_title(std::string_view label, std::string_view title) {
  return change_window("set_window_title", label, std::string(title),
                       [&](WindowRecord& r) { r.title = std::string(title); });
}

Result<void> HeadlessBackend::eval_script(std::string_view label, std::string_view script) {
  return change_window("eval_script", label, std::string(script),
                       [&](WindowRecord& r) { r.scripts.emplace_back(script); });
}

Result<void> HeadlessBackend::load_url(std::string_view label, std::string_view url) {
  return change_window("load_url", label, std::string(url),
                       [&](WindowRecord& r) { r.navigations.emplace_back(url); });
}

// The record stays in windows_ with destroyed set, so window() can still read it afterwards.
Result<void> HeadlessBackend::destroy_window(std::string_view label) {
  return change_window("destroy_window", label, "", [](WindowRecord& r) {
    r.visible = false;
    r.focused = false;
    r.destroyed = true;
  });
}

// std::to_string prints six decimals, so 800 by 600 is journaled as "800.000000x600.000000". The
// position is kept and the size is clamped as at creation.
Result<void> HeadlessBackend::set_window_size(std::string_view label, double width, double height) {
  return change_window("set_window_size", label,
                       std::to_string(width) + "x" + std::to_string(height), [&](WindowRecord& r) {
                         double wd = width, ht = height;
                         clamp_size(r, wd, ht);
                         set_geometry(r, {r.inner.x, r.inner.y, wd, ht});
                       });
}

// A position is taken as given, with no clamping to the screen or the work area.
Result<void> HeadlessBackend::set_window_position(std::string_view label, double x, double y) {
  return change_window("set_window_position", label, std::to_string(x) + "," + std::to_string(y),
                       [&](WindowRecord& r) {
                         set_geometry(r, {x, y, r.inner.width, r.inner.height});
                       });
}

// The state is copied out of the record while the lock is held.
Result<Backend::WindowState> HeadlessBackend::window_state(std::string_view label) const {
  auto& w = *world_;
  std::lock_guard lock(w.mutex_);
  if (!w.check_loop_thread_locked("window_state"))
    return fail("window_state called off the loop thread");
  const HeadlessWorld::Window* window = w.find_live_locked(label);
  if (window == nullptr) return fail(no_window(label));
  const WindowRecord& r = window->record;
  return WindowState{r.visible, r.focused, r.title, r.inner, r.outer, r.scale_factor};
}

// Every live window gets the same area from the options; the label is only checked to exist.
Result<WindowGeometry> HeadlessBackend::work_area(std::string_view label) const {
  auto& w = *world_;
  std::lock_guard lock(w.mutex_);
  if (!w.check_loop_thread_locked("work_area")) return fail("work_area called off the loop thread");
  if (w.find_live_locked(label) == nullptr) return fail(no_window(label));
  return w.options_.work_area;
}

Result<std::string> HeadlessBackend::create_tray(const TrayBuilder& builder) {
  auto& w = *world_;
  std::lock_guard lock(w.mutex_);
  if (!w.check_loop_thread_locked("create_tray"))
    return fail("create_tray called off the loop thread");
  // Ids count up from "tray-1" by the number of trays created so far.
  std::string id = "tray-" + std::to_string(w.trays_.size() + 1);
  w.journal_.push_back("create_tray " + id);
  w.trays_.push_back(TrayRecord{id, builder.image, builder.menu, builder.menu_on_left_click,
                                builder.tooltip, builder.title});
  w.changed_locked();
  return id;
}

bool HeadlessBackend::tray_reachable() const {
  auto& w = *world_;
  std::lock_guard lock(w.mutex_);
  if (!w.check_loop_thread_locked("tray_reachable")) return false;
  // A tray is reachable only while a host is present and at least one tray exists.
  return w.tray_host_ && !w.trays_.empty();
}

}  // namespace qv::shell::headless
