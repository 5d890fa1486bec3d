#pragma once
// The settings of one window, as the shell creates it. Every field carries the shell's default
// for a setting that a configuration leaves out, so `WindowSettings{}` is the shell's default
// window. Lengths and positions are logical pixels.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/common/url.h"

namespace qv::shell::context {

// The first page of a window: an application path, looked up among the embedded assets
// ("index.html" names the asset "/index.html"), or an external address.
struct WindowUrl {
  enum class Kind { App, External };
  Kind kind = Kind::App;
  std::filesystem::path app_path = "index.html";  // Kind::App
  std::optional<shell::Url> external;             // Kind::External

  static WindowUrl app(std::filesystem::path path) { return {Kind::App, std::move(path), {}}; }
  static WindowUrl external_url(shell::Url url) { return {Kind::External, {}, std::move(url)}; }
  friend bool operator==(const WindowUrl&, const WindowUrl&) = default;
};

struct OverflowMargin {
  double width = 0;
  double height = 0;
  friend bool operator==(const OverflowMargin&, const OverflowMargin&) = default;
};
// Keep the window inside the monitor's work area: a switch, or a margin to keep from its edges.
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

struct WindowEffects {
  std::vector<std::string> effects;  // platform effect names, e.g. "mica"
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

inline constexpr std::string_view kDefaultWindowTitle = "Shell App";

struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = std::string(kDefaultWindowTitle);
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  bool no_redirection_bitmap = false;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;  // label of the parent window
  std::optional<shell::Url> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  bool limit_navigations_to_app_bound_domains = false;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

}  // namespace qv::shell::context
