/*
 * Maps key presses to browser actions by scanning a fixed table, and steps the zoom through a
 * fixed ascending list of factors. A lookup lower-cases the key value, keeps only the counted
 * modifier bits and merges Mod4 into Super. It then returns the first row with the same key and
 * exactly the same modifiers; rows marked any_shift ignore Shift in that comparison. No row uses
 * Super, so a press with Super held never matches.
 */
#include "shell/gtk/browser_key_table.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace qv::shell::gtk {
namespace {

constexpr auto kShift = GDK_SHIFT_MASK;
constexpr auto kControl = GDK_CONTROL_MASK;
constexpr auto kAlt = GDK_MOD1_MASK;
// Only these bits are compared; any other bit in the event state, such as a lock modifier, is
// masked off so it cannot stop a match.
constexpr guint kCountedModifiers =
    GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK;

// One table entry: a key with an exact modifier set maps to an action and the route by which the
// shell learns the page left the key alone.
struct KeyRow {
  guint keyval;     // lower case for letters
  guint modifiers;  // exactly these, of kCountedModifiers
  bool any_shift;   // Shift may be held or not
  BrowserAction action;
  KeyRoute route;
};

using enum BrowserAction;
constexpr auto kEngine = KeyRoute::EngineReturned;
constexpr auto kPage = KeyRoute::PageReported;

// Each key and modifier pair appears at most once, so the scan's first match is the only match.
// Ctrl+Shift+R reaches the lookup as upper-case R, is lowered to r with Control|Shift held, fails
// the Ctrl+r row and matches ReloadBypassingCache.
constexpr std::array kKeys = {
    KeyRow{GDK_KEY_F5, 0, false, Reload, kEngine},
    KeyRow{GDK_KEY_r, kControl, false, Reload, kEngine},
    KeyRow{GDK_KEY_Reload, 0, false, Reload, kEngine},
    KeyRow{GDK_KEY_F5, kControl, false, ReloadBypassingCache, kEngine},
    KeyRow{GDK_KEY_F5, kShift, false, ReloadBypassingCache, kEngine},
    KeyRow{GDK_KEY_r, kControl | kShift, false, ReloadBypassingCache, kEngine},
    KeyRow{GDK_KEY_Left, kAlt, false, Back, kPage},
    KeyRow{GDK_KEY_KP_Left, kAlt, false, Back, kPage},
    KeyRow{GDK_KEY_Back, 0, false, Back, kEngine},
    KeyRow{GDK_KEY_Right, kAlt, false, Forward, kPage},
    KeyRow{GDK_KEY_KP_Right, kAlt, false, Forward, kPage},
    KeyRow{GDK_KEY_Forward, 0, false, Forward, kEngine},
    KeyRow{GDK_KEY_plus, kControl, true, ZoomIn, kEngine},
    KeyRow{GDK_KEY_equal, kControl, true, ZoomIn, kEngine},
    KeyRow{GDK_KEY_KP_Add, kControl, true, ZoomIn, kEngine},
    KeyRow{GDK_KEY_ZoomIn, 0, false, ZoomIn, kEngine},
    KeyRow{GDK_KEY_minus, kControl, true, ZoomOut, kEngine},
    KeyRow{GDK_KEY_underscore, kControl, true, ZoomOut, kEngine},
    KeyRow{GDK_KEY_KP_Subtract, kControl, true, ZoomOut, kEngine},
    KeyRow{GDK_KEY_ZoomOut, 0, false, ZoomOut, kEngine},
    KeyRow{GDK_KEY_0, kControl, false, ZoomReset, kEngine},
    KeyRow{GDK_KEY_KP_0, kControl, false, ZoomReset, kEngine},
    KeyRow{GDK_KEY_KP_Insert, kControl, false, ZoomReset, kEngine},
    KeyRow{GDK_KEY_f, kControl, false, OpenFind, kEngine},
    KeyRow{GDK_KEY_F3, 0, false, FindNext, kEngine},
    KeyRow{GDK_KEY_g, kControl, false, FindNext, kEngine},
    KeyRow{GDK_KEY_F3, kShift, false, FindPrevious, kEngine},
    KeyRow{GDK_KEY_g, kControl | kShift, false, FindPrevious, kEngine},
};

// Must stay ascending: next_zoom_level scans it forwards to go up and backwards to go down.
// kDefaultZoomLevel (1.0) is one of the entries.
constexpr std::array kZoomLevels = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                    1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

}  // namespace

std::optional<BrowserKey> browser_key_for(guint keyval, GdkModifierType state) {
  // With Shift held GDK reports the upper-case key value, while the table holds letters in lower
  // case.
  const guint key = gdk_keyval_to_lower(keyval);
  const guint held = static_cast<guint>(state) & kCountedModifiers;
  // GDK reports Super both as itself and as Mod4.
  const guint normalised = (held & GDK_MOD4_MASK) ? (held | GDK_SUPER_MASK) & ~GDK_MOD4_MASK : held;
  for (const KeyRow& row : kKeys) {
    if (row.keyval != key) continue;
    // For the zoom rows Shift is dropped before comparing: Ctrl+Shift+plus compares as Control
    // alone and matches the Ctrl+plus row.
    const guint compared = row.any_shift ? normalised & ~static_cast<guint>(kShift) : normalised;
    if (compared == row.modifiers) return BrowserKey{row.action, row.route};
  }
  return std::nullopt;
}

double next_zoom_level(double current, bool larger) {
  // A level set by other means (between two steps) moves to the nearest step in that direction.
  constexpr double kSame = 0.005;
  if (larger) {
    for (double level : kZoomLevels) {
      // First level clearly above current: from 1.0 this is 1.1, from 1.2 it is 1.25.
      if (level > current + kSame) return level;
    }
    // Past the top: from 5.0 the result stays 5.0, and a level already above it, such as 6.0, is
    // kept rather than lowered.
    return std::max(current, kZoomLevels.back());
  }
  for (auto it = std::rbegin(kZoomLevels); it != std::rend(kZoomLevels); ++it) {
    // Scans from the largest level down: from 1.2 the first level below 1.195 is 1.1.
    if (*it < current - kSame) return *it;
  }
  // Past the bottom: 0.25 stays 0.25, and a level below it is kept rather than raised.
  return std::min(current, kZoomLevels.front());
}

}  // namespace qv::shell::gtk
