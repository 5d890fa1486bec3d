/*
 * Creates one top-level window from its settings and binds this object to it: create registers the
 * class and passes the object as the creation parameter, procedure stores it in GWLP_USERDATA at
 * WM_NCCREATE, and handle receives every later message. Messages become reports to the WindowOwner
 * and calls on the WindowContent for its size, visibility, position and focus. Sizes and positions
 * come in logical pixels and are scaled by the window's current DPI, with outer_size_for turning a
 * client size into the frame's. The window goes either through the destructor, which unbinds it
 * first, or through WM_NCDESTROY, which clears window_ and tells the owner.
 */
#include "shell/win32/native_window.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <utility>

#include "platform/win/wide_text.h"
#include "shell/context/window_settings.h"
#include "shell/win32/dpi.h"
#include "shell/win32/icon_image.h"

namespace qv::shell::win32 {

namespace {

// Rejects NaN, infinities, lengths below one logical pixel and lengths above a million.
bool usable_length(double value) {
  return std::isfinite(value) && value >= 1 && value <= 1e6;
}
// Coordinates may be negative: monitors can lie left of or above the primary one.
bool usable_coordinate(double value) {
  return std::isfinite(value) && std::fabs(value) <= 1e6;
}

// Without decorations the window is a popup that keeps its system menu and minimize box. Clearing
// a bit the chosen style lacks changes nothing.
DWORD style_of(const shell::context::WindowSettings& s) {
  DWORD style = s.decorations ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
  if (!s.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!s.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!s.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  return style;
}

// Skipping the taskbar replaces WS_EX_APPWINDOW with WS_EX_TOOLWINDOW, because WS_EX_APPWINDOW
// would put a taskbar button on the window regardless.
DWORD ex_style_of(const shell::context::WindowSettings& s) {
  DWORD ex_style = WS_EX_APPWINDOW;
  if (s.always_on_top) ex_style |= WS_EX_TOPMOST;
  if (s.skip_taskbar)
    ex_style = (ex_style & ~static_cast<DWORD>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW;
  if (!s.focusable) ex_style |= WS_EX_NOACTIVATE;
  return ex_style;
}

// At scale 1.5, the rectangle 150,75 to 1650,975 gives x 100, y 50, width 1000 and height 600.
WindowGeometry logical(const RECT& r, double scale) {
  return {to_logical(r.left, scale), to_logical(r.top, scale), to_logical(r.right - r.left, scale),
          to_logical(r.bottom - r.top, scale)};
}

// Where a window of `size` goes when centred in `area`: in the middle, but never with its top
// left corner outside the area, so that a window larger than the area keeps its title bar
// reachable.
POINT centred_in(const RECT& area, SIZE size) {
  // In a 1920-wide area, a 2000-wide window gives x = -40, which the max below raises to 0.
  const LONG x = area.left + (area.right - area.left - size.cx) / 2;
  const LONG y = area.top + (area.bottom - area.top - size.cy) / 2;
  return {std::max(x, area.left), std::max(y, area.top)};
}

// When the monitor's information cannot be had, the primary monitor's work area from
// SystemParametersInfoW stands in.
RECT monitor_work_area(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

}  // namespace

Result<std::unique_ptr<NativeWindow>> NativeWindow::create(
    WindowOwner& owner, const shell::context::WindowSettings& settings,
    const std::optional<Image>& icon) {
  // When the window is not closable, CS_NOCLOSE disables the close item of the window's system
  // menu.
  auto window_class = WindowClass::register_class(L"QuorvanteliosWindow", &NativeWindow::procedure,
                                                  settings.closable ? 0u : UINT{CS_NOCLOSE});
  if (!window_class) return Unexpected{window_class.error()};
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<NativeWindow> window(
      new NativeWindow(owner, settings, std::move(window_class).value()));
  const std::wstring title = platform::win::to_wide(settings.title);
  // The object is bound to the window in WM_NCCREATE, from the creation parameter.
  HWND handle =
      ::CreateWindowExW(ex_style_of(settings), window->class_.name(), title.c_str(),
                        style_of(settings), CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, window->class_.instance(), window.get());
  if (handle == nullptr) {
    return fail(last_error_text("cannot create window \"" + settings.label + "\""));
  }
  // The style has no WS_VISIBLE, so icons and placement are set while the window is hidden, and it
  // first appears in its final place.
  if (icon) window->set_icons(*icon);
  window->place_initially(settings);
  if (settings.visible) window->show();
  return window;
}

NativeWindow::NativeWindow(WindowOwner& owner, const shell::context::WindowSettings& settings,
                           WindowClass window_class)
    : owner_(owner),
      label_(settings.label),
      class_(std::move(window_class)),
      min_width_(settings.min_width),
      min_height_(settings.min_height),
      max_width_(settings.max_width),
      max_height_(settings.max_height),
      maximize_on_first_show_(settings.maximized) {}

NativeWindow::~NativeWindow() {
  // The content is reset first, so the web view goes before the native window that holds it.
  content_.reset();  // the web view goes before the window that holds it
  if (window_ == nullptr) return;
  HWND handle = std::exchange(window_, nullptr);
  // Unbound first: nothing of this object is reached while the window goes.
  ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
  ::DestroyWindow(handle);
}

void NativeWindow::set_icons(const Image& image) {
  // Each icon is made at the system's metric for its kind; an icon that cannot be made leaves the
  // one the window had.
  auto big = icon_from_image(image, ::GetSystemMetrics(SM_CXICON));
  auto small = icon_from_image(image, ::GetSystemMetrics(SM_CXSMICON));
  if (big) {
    big_icon_ = std::move(big).value();
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_.get()));
  }
  if (small) {
    small_icon_ = std::move(small).value();
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.get()));
  }
}

SIZE NativeWindow::outer_size_for(double width, double height) const {
  // At DPI 144 the scale is 1.5, so an 800 x 600 logical client becomes 1200 x 900 physical pixels
  // before the frame is added.
  const unsigned dpi = dpi_of(window_);
  const double scale = static_cast<double>(dpi) / kBaseDpi;
  const RECT client{0, 0, to_physical(width, scale), to_physical(height, scale)};
  // The live window's styles are read, so the frame matches what the window has now.
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
  const RECT outer = frame_for_client(client, style, ex_style, dpi);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

void NativeWindow::place_initially(const shell::context::WindowSettings& settings) {
  // Unusable sizes fall back to 800 x 600 logical pixels.
  const double width = usable_length(settings.width) ? settings.width : 800;
  const double height = usable_length(settings.height) ? settings.height : 600;
  const SIZE size = outer_size_for(width, height);
  RECT current{};
  ::GetWindowRect(window_, &current);
  // By default the position the system chose through CW_USEDEFAULT is kept.
  POINT at{current.left, current.top};
  // Centring wins over any x and y in the settings.
  if (settings.center) {
    at = centred_in(monitor_work_area(window_), size);
  } else if (settings.x && settings.y && usable_coordinate(*settings.x) &&
             usable_coordinate(*settings.y)) {
    // The scale is that of the monitor the window is on before the move.
    const double scale = scale_of(window_);
    at = {to_physical(*settings.x, scale), to_physical(*settings.y, scale)};
  }
  ::SetWindowPos(window_, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // The monitor may have changed with the move, and with it the scale: centre again there.
  if (settings.center) {
    const SIZE there = outer_size_for(width, height);
    const POINT again = centred_in(monitor_work_area(window_), there);
    // A second move is made only when the size or place differs on the new monitor.
    if (there.cx != size.cx || there.cy != size.cy || again.x != at.x || again.y != at.y) {
      ::SetWindowPos(window_, nullptr, again.x, again.y, there.cx, there.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

void NativeWindow::set_content(std::unique_ptr<WindowContent> content) {
  content_ = std::move(content);
  // The content is first sized and then told whether it can be seen, so it starts at the client
  // area's size.
  resize_content();
  update_content_visibility();
}

void NativeWindow::resize_content() {
  // A minimised window's client area is empty: given to the web view, the page would be laid
  // out again at 0x0 and once more at the restore.
  if (!content_ || window_ == nullptr || ::IsIconic(window_)) return;
  RECT client{};
  ::GetClientRect(window_, &client);
  content_->resize(client);
}

void NativeWindow::update_content_visibility() {
  if (!content_ || window_ == nullptr) return;
  // The content counts as visible only while the window is shown and not minimised.
  content_->set_visible(::IsWindowVisible(window_) && !::IsIconic(window_));
}

void NativeWindow::show() {
  if (window_ == nullptr) return;
  // Only the first show maximizes; later shows restore a minimised window or just show it.
  if (!shown_once_ && maximize_on_first_show_) {
    ::ShowWindow(window_, SW_SHOWMAXIMIZED);
  } else if (::IsIconic(window_)) {
    ::ShowWindow(window_, SW_RESTORE);
  } else {
    ::ShowWindow(window_, SW_SHOW);
  }
  shown_once_ = true;
}

void NativeWindow::hide() {
  if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
}

void NativeWindow::focus() {
  if (window_ == nullptr) return;
  // Like bringing a window to the front by hand: shown (restored when minimised), raised,
  // activated, and its content given the keyboard.
  if (!::IsWindowVisible(window_) || ::IsIconic(window_)) show();
  ::BringWindowToTop(window_);
  ::SetForegroundWindow(window_);
  ::SetFocus(window_);
}

void NativeWindow::set_title(std::string_view title) {
  if (window_ == nullptr) return;
  const std::wstring text = platform::win::to_wide(title);
  ::SetWindowTextW(window_, text.c_str());
}

Result<void> NativeWindow::eval_script(std::string_view script) {
  // Without content there is no web view, so the script fails with an error.
  if (!content_) return fail("window " + label_ + " holds no web view to run the script in");
  return content_->eval_script(script);
}

Result<void> NativeWindow::set_size(double width, double height) {
  // The lengths are validated before the window's presence is checked.
  if (!usable_length(width) || !usable_length(height)) return fail("invalid window size");
  if (window_ == nullptr) return fail("window " + label_ + " is gone");
  // The width and height are the client area's size, turned into the frame's size at the current
  // DPI.
  const SIZE size = outer_size_for(width, height);
  ::SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

Result<void> NativeWindow::set_position(double x, double y) {
  if (!usable_coordinate(x) || !usable_coordinate(y)) return fail("invalid window position");
  if (window_ == nullptr) return fail("window " + label_ + " is gone");
  // The position is scaled by the monitor the window is on now, not the one it is moving to.
  const double scale = scale_of(window_);
  ::SetWindowPos(window_, nullptr, to_physical(x, scale), to_physical(y, scale), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

Backend::WindowState NativeWindow::state() const {
  Backend::WindowState out;
  // A window that is gone reports a default state.
  if (window_ == nullptr) return out;
  out.visible = ::IsWindowVisible(window_) != FALSE;
  out.focused = ::GetForegroundWindow() == window_;
  const int length = ::GetWindowTextLengthW(window_);
  // The buffer holds one more character for the terminator; the resize below keeps only what was
  // copied, in case the title shrank meanwhile.
  std::wstring title(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = ::GetWindowTextW(window_, title.data(), static_cast<int>(title.size()));
  title.resize(static_cast<std::size_t>(std::max(copied, 0)));
  out.title = platform::win::to_utf8(title);
  out.scale_factor = scale_of(window_);

  RECT client{};
  ::GetClientRect(window_, &client);
  // The client rectangle is shifted to screen coordinates, so inner and outer share the same
  // origin.
  POINT origin{0, 0};
  ::ClientToScreen(window_, &origin);
  ::OffsetRect(&client, origin.x, origin.y);
  out.inner = logical(client, out.scale_factor);
  RECT frame{};
  ::GetWindowRect(window_, &frame);
  out.outer = logical(frame, out.scale_factor);
  return out;
}

WindowGeometry NativeWindow::work_area() const {
  return logical(monitor_work_area(window_), scale_of(window_));
}

void NativeWindow::apply_size_limits(MINMAXINFO& info) const {
  if (min_width_ || min_height_) {
    // A missing limit stands in as 1 only to make the call, and only the limits that were given
    // are written: min_width 300 alone sets just ptMinTrackSize.x.
    const SIZE least = outer_size_for(min_width_.value_or(1), min_height_.value_or(1));
    if (min_width_) info.ptMinTrackSize.x = least.cx;
    if (min_height_) info.ptMinTrackSize.y = least.cy;
  }
  if (max_width_ || max_height_) {
    const SIZE most = outer_size_for(max_width_.value_or(1), max_height_.value_or(1));
    // ptMaxSize is set too, so maximizing also respects the limit.
    if (max_width_) info.ptMaxTrackSize.x = info.ptMaxSize.x = most.cx;
    if (max_height_) info.ptMaxTrackSize.y = info.ptMaxSize.y = most.cy;
  }
}

void NativeWindow::report(WindowEvent::Kind kind) {
  // Only the kind is set; the other fields keep their defaults.
  WindowEvent event{};
  event.kind = kind;
  owner_.window_event(label_, event);
}

LRESULT CALLBACK NativeWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE arrives during CreateWindowExW and binds the object; messages sent before it find
  // no object and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<NativeWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT NativeWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = window_;
  switch (message) {
    case WM_CLOSE: {
      // The owner may destroy this object; nothing of it is touched afterwards.
      WindowOwner& owner = owner_;
      const std::string label = label_;
      owner.window_close_requested(label);
      return 0;  // never DefWindowProc's DestroyWindow: the owner destroys the window itself
    }
    case WM_GETMINMAXINFO:
      apply_size_limits(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_SIZE:
      resize_content();
      report(WindowEvent::Kind::Resized);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // Shown, hidden, minimised and restored all pass here, in their final state.
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
      // A window being hidden is reported to the content as not visible directly.
      if (content_ && (position->flags & SWP_HIDEWINDOW) != 0) {
        content_->set_visible(false);
      } else {
        update_content_visibility();
      }
      break;  // the default sends WM_SIZE and WM_MOVE
    }
    case WM_MOVE:
      // The engine places its drop-downs and pickers from where it was told the window is.
      if (content_) content_->parent_moved();
      report(WindowEvent::Kind::Moved);
      return 0;
    case WM_ACTIVATE: {
      WindowEvent event{};
      event.kind = WindowEvent::Kind::Focused;
      // WA_INACTIVE means the window lost activation; any other value means it gained it.
      event.focused = LOWORD(wparam) != WA_INACTIVE;
      owner_.window_event(label_, event);
      break;  // the default sets the keyboard focus to the window
    }
    case WM_SETFOCUS:
      // The keyboard focus the window receives is passed on to the web view.
      if (content_) content_->take_focus();
      return 0;
    case WM_DPICHANGED: {
      // The system's suggested rectangle fits the new DPI; the move that applies it sends WM_SIZE,
      // which resizes the content.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      report(WindowEvent::Kind::ScaleFactorChanged);
      return 0;
    }
    case WM_SETTINGCHANGE:
      // Sent with this area name when the light or dark setting of apps changes.
      if (lparam != 0 &&
          std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
        report(WindowEvent::Kind::ThemeChanged);
      }
      break;
    case WM_THEMECHANGED:
      report(WindowEvent::Kind::ThemeChanged);
      break;
    case WM_QUERYENDSESSION:
      return TRUE;  // the launcher never holds up a logoff: its end is the same as "Quit"
    case WM_ENDSESSION:
      // wparam is FALSE when the end of the session was cancelled; the owner hears only of a real
      // end.
      if (wparam == TRUE) owner_.session_ending();
      return 0;
    case WM_NCDESTROY: {
      // Gone by other means than our destructor, which unbinds the window first.
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      // Clearing window_ and the content leaves the object, which may live on, with no window
      // behind it.
      window_ = nullptr;
      content_.reset();
      // Copied as with WM_CLOSE, since the owner may let this object go before it returns.
      WindowOwner& owner = owner_;
      const std::string label = label_;
      owner.window_destroyed(label);
      return ::DefWindowProcW(window, message, wparam, lparam);
    }
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace qv::shell::win32
