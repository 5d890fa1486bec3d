#include "controller.h"

#include "engine_state.h"
#include "json_text.h"
#include "platform/win/wide_text.h"
#include "record.h"

namespace qv::standin {
namespace {

constexpr wchar_t kClassName[] = L"QvStandinEngineView";
const HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

HINSTANCE this_module() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&this_module)), &module);
  return module;
}

void record_bounds(const RECT& r) {
  Record::instance().add(JsonLine("bounds")
                             .number("left", r.left)
                             .number("top", r.top)
                             .number("right", r.right)
                             .number("bottom", r.bottom)
                             .str());
}

}  // namespace

StandinController::StandinController(std::shared_ptr<UiQueue> queue, HWND parent)
    : webview_(make_com_object<StandinWebView>(queue)), parent_(parent) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &StandinController::window_proc;
  window_class.hInstance = this_module();
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClassName;
  ::RegisterClassExW(&window_class);
  // The window starts at zero size until the host sets bounds. Until the user-data pointer below
  // is stored, window_proc passes WM_PAINT to DefWindowProcW.
  window_ = ::CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
                              0, parent, nullptr, this_module(), nullptr);
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The newest controller's web view replaces any earlier one as the target of control commands.
  EngineState::instance().current_webview = webview_.get();
}

StandinController::~StandinController() {
  // The user data is cleared first so messages sent during destruction no longer reach this
  // object.
  if (window_) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

HRESULT StandinController::get_IsVisible(BOOL* visible) {
  if (!visible) return E_POINTER;
  *visible = visible_;
  return S_OK;
}

HRESULT StandinController::put_IsVisible(BOOL visible) {
  // Getters keep returning the last values after close; setters that check gone() refuse.
  if (gone()) return kClosed;
  // SW_SHOWNA shows the window without activating it, so showing the view does not take activation
  // from the host.
  visible_ = visible ? TRUE : FALSE;
  ::ShowWindow(window_, visible_ ? SW_SHOWNA : SW_HIDE);
  Record::instance().add(JsonLine("visible").boolean("value", visible_ != FALSE).str());
  return S_OK;
}

HRESULT StandinController::get_Bounds(RECT* bounds) {
  if (!bounds) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT StandinController::put_Bounds(RECT bounds) {
  if (gone()) return kClosed;
  // RECT holds edges, while SetWindowPos wants a size. So {10,20,110,70} places the window at
  // 10,20, 100 wide and 50 high.
  bounds_ = bounds;
  ::SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
  record_bounds(bounds);
  return S_OK;
}

HRESULT StandinController::get_ZoomFactor(double* zoom) {
  if (!zoom) return E_POINTER;
  *zoom = zoom_;
  return S_OK;
}

HRESULT StandinController::put_ZoomFactor(double zoom) {
  // Zero or a negative zoom is rejected. The value is only stored: nothing is rescaled and no
  // handler is called.
  if (zoom <= 0) return E_INVALIDARG;
  zoom_ = zoom;
  return S_OK;
}

HRESULT StandinController::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
  // Zoom is checked first so a bad zoom leaves the bounds untouched.
  if (HRESULT hr = put_ZoomFactor(zoom); FAILED(hr)) return hr;
  return put_Bounds(bounds);
}

HRESULT StandinController::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (gone()) return kClosed;
  ::SetFocus(window_);
  Record::instance().add(JsonLine("move_focus").number("reason", reason).str());
  return S_OK;
}

HRESULT StandinController::get_ParentWindow(HWND* parent) {
  if (!parent) return E_POINTER;
  *parent = parent_;
  return S_OK;
}

HRESULT StandinController::put_ParentWindow(HWND parent) {
  if (gone()) return kClosed;
  parent_ = parent;
  ::SetParent(window_, parent);
  return S_OK;
}

HRESULT StandinController::NotifyParentWindowPositionChanged() {
  if (gone()) return kClosed;
  // The engine places its drop-downs, pickers and autofill lists from what it was told last.
  RECT parent{};
  ::GetWindowRect(parent_, &parent);
  Record::instance().add(
      JsonLine("parent_moved").number("left", parent.left).number("top", parent.top).str());
  return S_OK;
}

HRESULT StandinController::Close() {
  // A second Close returns success and records nothing.
  if (std::exchange(closed_, true)) return S_OK;
  webview_->close();
  if (window_) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(std::exchange(window_, nullptr));
  }
  // Registered handlers are dropped at close; none of them was ever called.
  zoom_changed_.clear();
  move_focus_requested_.clear();
  got_focus_.clear();
  lost_focus_.clear();
  accelerator_key_pressed_.clear();
  Record::instance().add(JsonLine("controller_closed").str());
  return S_OK;
}

HRESULT StandinController::get_CoreWebView2(ICoreWebView2** webview) {
  if (!webview) return E_POINTER;
  *webview = nullptr;
  // The out pointer is nulled first, so callers also see nullptr along with the closed error.
  if (gone()) return kClosed;
  *webview = ComRef<ICoreWebView2>(webview_).detach();
  return S_OK;
}

// Each event's add and remove only forward to its EventList.
#define QV_STANDIN_EVENT(Name, Handler, list)                                    \
  HRESULT StandinController::add_##Name(Handler* h, EventRegistrationToken* t) { \
    return list.add(h, t);                                                       \
  }                                                                              \
  HRESULT StandinController::remove_##Name(EventRegistrationToken t) {           \
    return list.remove(t);                                                       \
  }
QV_STANDIN_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler, zoom_changed_)
QV_STANDIN_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler,
                 move_focus_requested_)
QV_STANDIN_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler, got_focus_)
QV_STANDIN_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler, lost_focus_)
QV_STANDIN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler,
                 accelerator_key_pressed_)
#undef QV_STANDIN_EVENT

void StandinController::paint(HWND window) {
  PAINTSTRUCT paint_info;
  HDC dc = ::BeginPaint(window, &paint_info);
  RECT area;
  ::GetClientRect(window, &area);
  ::FillRect(dc, &area, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  // The first line says plainly that this is not the real engine. Source and title are read at
  // paint time, so each repaint shows the current ones.
  std::wstring text = L"Stand-in engine for tests (not WebView2)\n";
  text += webview_->source();
  text += L"\n";
  text += platform::win::to_wide(webview_->title());
  ::InflateRect(&area, -12, -12);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_LEFT | DT_TOP);
  ::EndPaint(window, &paint_info);
}

LRESULT CALLBACK StandinController::window_proc(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  auto* self = reinterpret_cast<StandinController*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // self is null before the constructor stores it and after Close or the destructor clears it;
  // DefWindowProcW then handles the paint.
  if (message == WM_PAINT && self) {
    self->paint(window);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace qv::standin
