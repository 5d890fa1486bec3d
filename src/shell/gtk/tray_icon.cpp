/*
 * Puts an XEmbed notification-area icon on X11 through GtkStatusIcon and turns its GTK events into
 * TrayIconEvents for the TrayOwner. The constructor builds the icon from the builder's image or a
 * themed icon name, attaches the optional TrayMenu, and connects the button and embedding signals
 * with this object as their data, which the destructor disconnects. Button presses and releases
 * come from the status icon itself. Pointer crossings and motion come from the icon's embedded
 * window, which watch_pointer finds once a tray embeds the icon. A right release, or a left one
 * when menu_on_left_click_ is set, opens the menu after the owner has been told of the click.
 */
#include "shell/gtk/tray_icon.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <vector>

// GtkStatusIcon is deprecated in GTK 3, yet it is the XEmbed tray icon that X tray hosts show.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::shell::gtk {

namespace {

// GDK numbers buttons 1 left, 2 middle and 3 right; any other button, such as 8 or 9, is reported
// as Left.
MouseButton button_of(guint button) {
  switch (button) {
    case 2:
      return MouseButton::Middle;
    case 3:
      return MouseButton::Right;
    default:
      return MouseButton::Left;
  }
}

// A pixbuf that owns a copy of the image's pixels; null when the image is unusable.
GdkPixbuf* pixbuf_from(const Image& image) {
  // Four bytes per RGBA pixel: a 16 by 16 image needs 16*16*4 = 1024 bytes, and an rgba of any
  // other size is refused.
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  // The 4096 cap keeps width*4 (at most 16384) and the casts to int below in range.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096 ||
      image.rgba.size() != expected) {
    return nullptr;
  }
  // The pixels are copied onto the heap so the pixbuf does not depend on the caller's Image; the
  // destroy callback deletes that vector when the pixbuf is finalized.
  auto* pixels = new std::vector<std::uint8_t>(image.rgba);
  return gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4),
      [](guchar*, gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
      pixels);
}

}  // namespace

TrayIcon::TrayIcon(TrayOwner& owner, std::string id, const TrayBuilder& builder)
    : owner_(owner), id_(std::move(id)), menu_on_left_click_(builder.menu_on_left_click) {
  GdkPixbuf* pixbuf = builder.image ? pixbuf_from(*builder.image) : nullptr;
  if (pixbuf) {
    // The status icon takes its own reference to the pixbuf, so ours is dropped right after.
    icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
  } else {
    // Without a usable image the icon still appears, with a generic themed icon.
    icon_ = gtk_status_icon_new_from_icon_name("application-x-executable");
  }
  if (builder.tooltip) gtk_status_icon_set_tooltip_text(icon_, builder.tooltip->c_str());
  if (builder.title) gtk_status_icon_set_title(icon_, builder.title->c_str());

  if (builder.menu) menu_ = std::make_unique<TrayMenu>(owner_, *builder.menu);

  // Every handler gets this object as its data, which lets the destructor remove them all with one
  // call per object.
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(icon_, "notify::embedded", G_CALLBACK(on_embedded), this);
  gtk_status_icon_set_visible(icon_, TRUE);
  // Called here too, for an icon that a tray has already embedded; otherwise notify::embedded
  // calls it later.
  watch_pointer();
}

TrayIcon::~TrayIcon() {
  // plug_ is followed only through a weak pointer, so that pointer and the plug's handlers are
  // removed before this object goes; otherwise the plug's destruction would still write to plug_
  // here.
  if (plug_) {
    g_signal_handlers_disconnect_by_data(plug_, this);
    g_object_remove_weak_pointer(G_OBJECT(plug_), reinterpret_cast<gpointer*>(&plug_));
  }
  g_signal_handlers_disconnect_by_data(icon_, this);
  // The menu goes before the icon is hidden and its reference released.
  menu_.reset();
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
}

TrayIconEvent TrayIcon::make_event(TrayIconEvent::Type type, double x, double y) const {
  TrayIconEvent event{};
  event.type = type;
  event.id = id_;
  event.x = x;
  event.y = y;
  GdkRectangle area{};
  // When GTK cannot tell where the icon is, rect stays all zeros.
  if (gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr)) {
    event.rect = {static_cast<double>(area.x), static_cast<double>(area.y),
                  static_cast<double>(area.width), static_cast<double>(area.height)};
  }
  return event;
}

// GtkStatusIcon reports no pointer crossings; its embedded window does. Found through the X
// window id that the icon publishes once a tray has embedded it.
void TrayIcon::watch_pointer() {
  // A plug that is already watched, or an icon not yet embedded, ends it here.
  if (plug_ || !gtk_status_icon_is_embedded(icon_)) return;
  const guint32 xid = gtk_status_icon_get_x11_window_id(icon_);
  GdkDisplay* display = gdk_display_get_default();
  // An xid of 0 or a non-X11 display leaves no window to look up.
  if (!xid || !GDK_IS_X11_DISPLAY(display)) return;
  // The lookup finds only windows this process's GDK knows; their user data is the widget that
  // owns them.
  GdkWindow* native = gdk_x11_window_lookup_for_display(display, xid);
  gpointer widget = nullptr;
  if (native) gdk_window_get_user_data(native, &widget);
  if (!widget || !GTK_IS_WIDGET(widget)) return;
  plug_ = GTK_WIDGET(widget);
  // The weak pointer resets plug_ to null if the plug is destroyed, so a later embedding can be
  // found and watched again.
  g_object_add_weak_pointer(G_OBJECT(plug_), reinterpret_cast<gpointer*>(&plug_));
  gtk_widget_add_events(plug_,
                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(plug_, "enter-notify-event", G_CALLBACK(on_crossing), this);
  g_signal_connect(plug_, "leave-notify-event", G_CALLBACK(on_crossing), this);
  g_signal_connect(plug_, "motion-notify-event", G_CALLBACK(on_motion), this);
}

void TrayIcon::on_embedded(GObject*, GParamSpec*, gpointer self) {
  static_cast<TrayIcon*>(self)->watch_pointer();
}

void TrayIcon::popup_menu(GdkEventButton* event) {
  if (menu_) menu_->popup(reinterpret_cast<GdkEvent*>(event));
}

bool TrayIcon::host_present() const {
  GdkScreen* screen = gtk_status_icon_get_screen(icon_);
  GdkDisplay* display = screen ? gdk_screen_get_display(screen) : nullptr;
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;  // XEmbed is X11's alone
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection =
      "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  // An owner of _NET_SYSTEM_TRAY_S<n>, e.g. _NET_SYSTEM_TRAY_S0 on screen 0, is the tray host of
  // that screen.
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

gboolean TrayIcon::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  // For a double click GDK delivers two plain presses and then a 2BUTTON_PRESS, so the owner sees
  // two Down clicks followed by one DoubleClick.
  if (event->type == GDK_2BUTTON_PRESS) {
    TrayIconEvent out =
        tray->make_event(TrayIconEvent::Type::DoubleClick, event->x_root, event->y_root);
    out.button = button_of(event->button);
    tray->owner_.tray_icon_event(tray->id_, out);
    return TRUE;
  }
  if (event->type != GDK_BUTTON_PRESS) return TRUE;  // the third press of a triple click
  TrayIconEvent out = tray->make_event(TrayIconEvent::Type::Click, event->x_root, event->y_root);
  out.button = button_of(event->button);
  out.button_state = MouseButtonState::Down;
  tray->owner_.tray_icon_event(tray->id_, out);
  return TRUE;  // the icon's own handlers ("activate", "popup-menu") stay out of it
}

gboolean TrayIcon::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  TrayIconEvent out = tray->make_event(TrayIconEvent::Type::Click, event->x_root, event->y_root);
  out.button = button_of(event->button);
  out.button_state = MouseButtonState::Up;
  // The handler runs before the menu opens: a menu's grab would swallow what follows.
  const std::string id = tray->id_;
  TrayOwner& owner = tray->owner_;
  owner.tray_icon_event(id, out);
  // Button 3 always opens the menu, button 1 only when menu_on_left_click_ is set; popup_menu does
  // nothing when there is no menu.
  if (event->button == 3 || (event->button == 1 && tray->menu_on_left_click_))
    tray->popup_menu(event);
  return TRUE;
}

gboolean TrayIcon::on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  const auto type =
      event->type == GDK_ENTER_NOTIFY ? TrayIconEvent::Type::Enter : TrayIconEvent::Type::Leave;
  tray->owner_.tray_icon_event(tray->id_, tray->make_event(type, event->x_root, event->y_root));
  // FALSE lets the plug's own handling of the event go on.
  return FALSE;
}

gboolean TrayIcon::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  tray->owner_.tray_icon_event(
      tray->id_, tray->make_event(TrayIconEvent::Type::Move, event->x_root, event->y_root));
  return FALSE;
}

}  // namespace qv::shell::gtk

#pragma GCC diagnostic pop
