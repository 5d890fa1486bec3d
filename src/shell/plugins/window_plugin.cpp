/*
 * The window plugin: it finds a command by name in two tables, readers that turn the backend's
 * WindowState into JSON and writers that check their arguments and change the window. Both paths
 * parse the arguments and take "label" from them, defaulting to the calling page's window, before
 * they touch the backend, which is fetched from the host on each call. Sizes and positions are
 * read in logical units and answered in physical pixels by the window's scale factor. Writers pass
 * the requested values through fit_size and fit_position, so a window is only ever sized or moved
 * within its monitor's work area.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "shell/backend.h"
#include "shell/plugins/outcome.h"
#include "shell/plugins/shell_plugins.h"
#include "shell/plugins/window_reach.h"

namespace qv::shell::plugins {
namespace {

using State = Backend::WindowState;

// Far beyond any screen, still far inside a native toolkit's int coordinates.
constexpr double kMaxCoordinate = 100000;

std::int64_t physical(double logical, double scale) {
  return static_cast<std::int64_t>(std::llround(logical * scale));
}

Json size_of(const WindowGeometry& g, double scale) {
  return Json{{"width", physical(g.width, scale)}, {"height", physical(g.height, scale)}};
}
Json position_of(const WindowGeometry& g, double scale) {
  return Json{{"x", physical(g.x, scale)}, {"y", physical(g.y, scale)}};
}

// Commands that only read the window's state.
using Reader = Json (*)(const State& s);
// Each lookup walks the whole table, and readers are searched before writers, so a name found here
// never reaches kWriters.
constexpr std::array<std::pair<std::string_view, Reader>, 8> kReaders{{
    {"title", [](const State& s) { return Json(s.title); }},
    {"is_visible", [](const State& s) { return Json(s.visible); }},
    {"is_focused", [](const State& s) { return Json(s.focused); }},
    {"inner_size", [](const State& s) { return size_of(s.inner, s.scale_factor); }},
    {"outer_size", [](const State& s) { return size_of(s.outer, s.scale_factor); }},
    {"inner_position", [](const State& s) { return position_of(s.inner, s.scale_factor); }},
    {"outer_position", [](const State& s) { return position_of(s.outer, s.scale_factor); }},
    {"scale_factor", [](const State& s) { return Json(s.scale_factor); }},
}};

// Commands that change the window.
using Writer = Result<void> (*)(Backend& b, const std::string& label, const Json& args);

// Both numbers and their ranges are checked before the backend is asked anything, so a rejected
// call leaves the window untouched.
Result<void> set_size(Backend& b, const std::string& label, const Json& args) {
  auto w = finite_number_arg(args, "width");
  if (!w) return Unexpected{w.error()};
  auto h = finite_number_arg(args, "height");
  if (!h) return Unexpected{h.error()};
  if (*w <= 0 || *h <= 0) return fail("width and height must be positive");
  // Example: a width of 200000 is refused here rather than clamped.
  if (*w > kMaxCoordinate || *h > kMaxCoordinate) {
    return fail("width and height must be at most 100000");
  }
  // The window's state supplies the frame (outer less inner) and the work area supplies the room;
  // either failure is passed on unchanged.
  auto state = b.window_state(label);
  if (!state) return Unexpected{state.error()};
  auto area = b.work_area(label);
  if (!area) return Unexpected{area.error()};
  const Size size = fit_size({*w, *h}, *state, *area);
  return b.set_window_size(label, size.width, size.height);
}

Result<void> set_position(Backend& b, const std::string& label, const Json& args) {
  auto x = finite_number_arg(args, "x");
  if (!x) return Unexpected{x.error()};
  auto y = finite_number_arg(args, "y");
  if (!y) return Unexpected{y.error()};
  // The limit applies to the absolute value, so negative coordinates, such as a monitor left of
  // the primary one, are allowed.
  if (std::abs(*x) > kMaxCoordinate || std::abs(*y) > kMaxCoordinate) {
    return fail("x and y must lie within -100000 to 100000");
  }
  auto state = b.window_state(label);
  if (!state) return Unexpected{state.error()};
  auto area = b.work_area(label);
  if (!area) return Unexpected{area.error()};
  const Point at = fit_position({*x, *y}, *state, *area);
  return b.set_window_position(label, at.x, at.y);
}

// "show" uses only the label and ignores every other argument.
constexpr std::array<std::pair<std::string_view, Writer>, 3> kWriters{{
    {"show",
     [](Backend& b, const std::string& label, const Json&) { return b.show_window(label); }},
    {"set_size", set_size},
    {"set_position", set_position},
}};

class WindowPlugin final : public acl::CommandPlugin {
 public:
  explicit WindowPlugin(PluginHost& host) : host_(host) {}
  std::string_view name() const override { return "window"; }

  // A name in neither table gives nullopt, which the caller answers as an unknown command.
  std::optional<acl::CommandOutcome> invoke(const acl::Invocation& call) override {
    for (const auto& [command, reader] : kReaders) {
      if (command == call.command) return to_outcome(read(call, reader));
    }
    for (const auto& [command, writer] : kWriters) {
      if (command == call.command) return to_outcome(write(call, writer));
    }
    return std::nullopt;
  }

 private:
  Result<Json> read(const acl::Invocation& call, Reader reader) {
    auto args = parse_args(call.args_json);
    if (!args) return Unexpected{args.error()};
    auto label = optional_string_arg(*args, "label", std::string(call.window_label));
    if (!label) return Unexpected{label.error()};
    auto state = host_.backend().window_state(*label);
    if (!state) return Unexpected{state.error()};
    return reader(*state);
  }

  Result<Json> write(const acl::Invocation& call, Writer writer) {
    auto args = parse_args(call.args_json);
    if (!args) return Unexpected{args.error()};
    auto label = optional_string_arg(*args, "label", std::string(call.window_label));
    if (!label) return Unexpected{label.error()};
    auto done = writer(host_.backend(), *label, *args);
    if (!done) return Unexpected{done.error()};
    // Every writer answers null when it succeeds.
    return Json(nullptr);
  }

  PluginHost& host_;
};

}  // namespace

std::unique_ptr<acl::CommandPlugin> make_window_plugin(PluginHost& host) {
  return std::make_unique<WindowPlugin>(host);
}

}  // namespace qv::shell::plugins
