#include "shell/gtk/browser_keys.h"

#include <cmath>

namespace qv::shell::gtk {
namespace {

constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;
constexpr guint kModifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;

}  // namespace

BrowserKeys::BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find)
    : window_(window), view_(view), find_(find) {
  // After the window's own handling: a key reaches this handler when the focused widget left it
  // alone. For the web view that is a key the page did not handle, which the engine sends
  // through the window once more.
  g_signal_connect_after(window_, "key-press-event", G_CALLBACK(on_window_key), this);
  // Before the engine's handling: it would take the back and forward buttons for the left
  // one, and scroll the page with the wheel while Ctrl is held.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
  page_keys_ = std::make_unique<PageKeyWatch>(view_, [this](guint keyval, GdkModifierType state) {
    const auto key = browser_key_for(keyval, state);
    if (key && key->route == KeyRoute::PageReported) act(key->action);
  });
}

BrowserKeys::~BrowserKeys() {
  page_keys_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
}

void BrowserKeys::act(BrowserAction action) {
  switch (action) {
    case BrowserAction::Reload:
      webkit_web_view_reload(view_);
      break;
    case BrowserAction::ReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(view_);
      break;
    case BrowserAction::Back:
      if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
      break;
    case BrowserAction::Forward:
      if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
      break;
    case BrowserAction::ZoomIn:
    case BrowserAction::ZoomOut:
      webkit_web_view_set_zoom_level(view_, next_zoom_level(webkit_web_view_get_zoom_level(view_),
                                                            action == BrowserAction::ZoomIn));
      break;
    case BrowserAction::ZoomReset:
      webkit_web_view_set_zoom_level(view_, kDefaultZoomLevel);
      break;
    case BrowserAction::OpenFind:
      find_.open();
      break;
    case BrowserAction::FindNext:
      find_.next();
      break;
    case BrowserAction::FindPrevious:
      find_.previous();
      break;
  }
}

gboolean BrowserKeys::on_window_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<BrowserKeys*>(data);
  const auto key = browser_key_for(event->keyval, static_cast<GdkModifierType>(event->state));
  if (!key) return FALSE;
  // Those the page reports itself would otherwise count twice.
  const bool from_page = gtk_window_get_focus(self->window_) == GTK_WIDGET(self->view_);
  if (key->route == KeyRoute::PageReported && from_page) return FALSE;
  self->act(key->action);
  return TRUE;
}

gboolean BrowserKeys::on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button != kBackButton && event->button != kForwardButton) return FALSE;
  // Press and release both stay from the page; the move happens once, on the press.
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<BrowserKeys*>(data)->act(event->button == kBackButton ? BrowserAction::Back
                                                                      : BrowserAction::Forward);
  }
  return TRUE;
}

gboolean BrowserKeys::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  if ((event->state & kModifiers) != GDK_CONTROL_MASK) return FALSE;
  auto* self = static_cast<BrowserKeys*>(data);
  switch (event->direction) {
    case GDK_SCROLL_UP:
      self->zoom_by_wheel(1);
      return TRUE;
    case GDK_SCROLL_DOWN:
      self->zoom_by_wheel(-1);
      return TRUE;
    case GDK_SCROLL_SMOOTH:
      self->zoom_by_wheel(-event->delta_y);
      return TRUE;
    default:
      return FALSE;
  }
}

void BrowserKeys::zoom_by_wheel(double steps) {
  // A touchpad sends many small deltas: a zoom step for each whole notch they add up to.
  wheel_steps_ += steps;
  while (std::fabs(wheel_steps_) >= 1) {
    const bool larger = wheel_steps_ > 0;
    wheel_steps_ += larger ? -1 : 1;
    act(larger ? BrowserAction::ZoomIn : BrowserAction::ZoomOut);
  }
}

}  // namespace qv::shell::gtk
