#pragma once
// Which key presses are the browser's own (reload, history, zoom, find), as the web view on
// Windows has them. Pure data and lookups: no widget involved.

#include <gdk/gdk.h>

#include <optional>

namespace qv::shell::gtk {

enum class BrowserAction {
  Reload,
  ReloadBypassingCache,
  Back,
  Forward,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  OpenFind,
  FindNext,
  FindPrevious,
};

// Where the shell learns that the page left a key alone. Most keys the engine hands back
// unhandled; the arrows it takes for scrolling even with Alt held, so for Alt+Left and
// Alt+Right the page itself is asked (see page_key_watch.h).
enum class KeyRoute { EngineReturned, PageReported };

struct BrowserKey {
  BrowserAction action;
  KeyRoute route;
};

// The browser action of a key press, or nothing for any other key. `state` is the event's
// modifier state; only Shift, Control, Alt and Super count, and for the zoom keys Shift is
// ignored (on many layouts "+" needs it).
std::optional<BrowserKey> browser_key_for(guint keyval, GdkModifierType state);

// The zoom levels that Ctrl+plus and Ctrl+minus step through, as factors of the page's size.
// From `current`, the next level up or down; no change past either end.
double next_zoom_level(double current, bool larger);
inline constexpr double kDefaultZoomLevel = 1.0;

}  // namespace qv::shell::gtk
