#pragma once
// One top-level window made from a window's settings: its class, size and position in logical
// pixels scaled by the window's DPI, its minimum and maximum size, centring on the work area of
// its monitor, its icons, and its events. Owns the native window: destroying this object
// destroys it. What the window shows (the web view) is put in through WindowContent.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/backend.h"
#include "shell/common/image.h"
#include "shell/win32/owned_handle.h"
#include "shell/win32/window_class.h"

namespace qv::shell::context {
struct WindowSettings;
}

namespace qv::shell::win32 {

// What a window reports to its owner; called on the loop thread.
class WindowOwner {
 public:
  virtual ~WindowOwner() = default;
  // The user or the system asked to close the window. The owner decides and may destroy the
  // window (and this object) before it returns.
  virtual void window_close_requested(const std::string& label) = 0;
  virtual void window_event(const std::string& label, const WindowEvent& event) = 0;
  // The native window went by other means than destroying this object. The object stays until
  // its owner lets it go, with no native window behind it.
  virtual void window_destroyed(const std::string& label) = 0;
  // The user's session ends (logoff, shutdown). The system may end the process as soon as the
  // window has answered, so the owner carries out the application's end before it returns.
  virtual void session_ending() = 0;
};

// What fills the window's client area: the web view. The window hands it its size and the
// keyboard focus; without content the window shows its background and runs no script.
class WindowContent {
 public:
  virtual ~WindowContent() = default;
  // The client area changed; physical pixels, client coordinates. Never empty: a minimised
  // window keeps its content at the size it had.
  virtual void resize(const RECT& client) = 0;
  // The window moved on the screen (the content's place on the screen with it).
  virtual void parent_moved() = 0;
  // Whether the user can see the window: false while it is hidden or minimised.
  virtual void set_visible(bool visible) = 0;
  virtual void take_focus() = 0;
  virtual Result<void> eval_script(std::string_view script) = 0;
};

class NativeWindow {
 public:
  // `icon`: the image of the window's big and small icons; none, or one that cannot be made
  // into an icon, leaves the system's default icon.
  static Result<std::unique_ptr<NativeWindow>> create(
      WindowOwner& owner, const shell::context::WindowSettings& settings,
      const std::optional<Image>& icon);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& label() const { return label_; }
  // Null once the native window has gone by other means.
  HWND handle() const { return window_; }

  // The content's seam: replaces what the window shows and sizes it to the client area.
  void set_content(std::unique_ptr<WindowContent> content);
  WindowContent* content() const { return content_.get(); }

  void show();
  void hide();
  void focus();
  void set_title(std::string_view title);
  Result<void> eval_script(std::string_view script);
  Result<void> set_size(double width, double height);
  Result<void> set_position(double x, double y);
  Backend::WindowState state() const;
  WindowGeometry work_area() const;

 private:
  NativeWindow(WindowOwner& owner, const shell::context::WindowSettings& settings,
               WindowClass window_class);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void apply_size_limits(MINMAXINFO& info) const;
  // The outer size, physical pixels, of a client area of `width` x `height` logical pixels.
  SIZE outer_size_for(double width, double height) const;
  void place_initially(const shell::context::WindowSettings& settings);
  void set_icons(const Image& image);
  void report(WindowEvent::Kind kind);
  void resize_content();
  void update_content_visibility();

  WindowOwner& owner_;
  std::string label_;
  WindowClass class_;
  HWND window_ = nullptr;  // owned; destroyed by the destructor
  OwnedIcon big_icon_, small_icon_;
  std::unique_ptr<WindowContent> content_;
  std::optional<double> min_width_, min_height_, max_width_, max_height_;
  bool maximize_on_first_show_ = false;
  bool shown_once_ = false;
};

}  // namespace qv::shell::win32
