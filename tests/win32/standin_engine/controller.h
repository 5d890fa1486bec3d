#pragma once
// The stand-in's controller: a child window of the host's window in place of the engine's, which
// shows the address and title of the current document so a screenshot tells what is loaded.

#include <memory>

#include "event_list.h"
#include "webview.h"

namespace qv::standin {

class StandinController final : public ComObject<ICoreWebView2Controller> {
 public:
  StandinController(std::shared_ptr<UiQueue> queue, HWND parent);
  ~StandinController() override;
  // A raw pointer; the controller keeps the reference.
  StandinWebView* webview() const { return webview_.get(); }
  // Closed by the host, or with its web view when the browser process exited.
  bool gone() const { return closed_ || (webview_ && webview_->closed()); }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* h,
                                                  EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* h,
                                                   EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* h,
                                         EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* h,
                                          EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override;

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void paint(HWND window);

  // Created in the constructor and never reset here, so webview() is not null while the controller
  // lives.
  ComRef<StandinWebView> webview_;
  // The host window given at creation or through put_ParentWindow.
  // NotifyParentWindowPositionChanged reads its rectangle.
  HWND parent_;
  // Null after Close; the destructor then has nothing to destroy.
  HWND window_ = nullptr;
  // The last bounds the host set, returned by get_Bounds. It starts empty, matching the zero-size
  // window.
  RECT bounds_{};
  // Starts TRUE because the window is created with WS_VISIBLE.
  BOOL visible_ = TRUE;
  // Only positive values are stored.
  double zoom_ = 1.0;
  // Set by the first Close; later Close calls see it and return at once.
  bool closed_ = false;
  // Events the stand-in accepts but never raises (no zoom, focus or keys of its own).
  EventList<ICoreWebView2ZoomFactorChangedEventHandler> zoom_changed_;
  EventList<ICoreWebView2MoveFocusRequestedEventHandler> move_focus_requested_;
  EventList<ICoreWebView2FocusChangedEventHandler> got_focus_;
  EventList<ICoreWebView2FocusChangedEventHandler> lost_focus_;
  EventList<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed_;
};

}  // namespace qv::standin
