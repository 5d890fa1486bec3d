// The browser behaviour's decisions without a display: which keys are the browser's, the zoom
// steps, and the schemes this desktop adds to the links' refusals.

#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/browser_key_table.h"
#include "shell/gtk/link_rules.h"

namespace qv::shell::gtk {
namespace {

constexpr auto kNone = static_cast<GdkModifierType>(0);
constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kShift = GDK_SHIFT_MASK;
constexpr auto kAlt = GDK_MOD1_MASK;
GdkModifierType operator|(GdkModifierType a, GdkModifierType b) {
  return static_cast<GdkModifierType>(static_cast<guint>(a) | static_cast<guint>(b));
}

struct KeyCase {
  const char* name;
  guint keyval;
  GdkModifierType state;
  std::optional<BrowserAction> action;
};

TEST(BrowserKeyTable, MapsTheBrowsersKeysAndNothingElse) {
  using enum BrowserAction;
  const KeyCase cases[] = {
      {"F5", GDK_KEY_F5, kNone, Reload},
      {"Ctrl+R", GDK_KEY_r, kCtrl, Reload},
      {"Ctrl+R with Caps Lock", GDK_KEY_R, kCtrl | GDK_LOCK_MASK, Reload},
      {"Ctrl+Shift+R", GDK_KEY_R, kCtrl | kShift, ReloadBypassingCache},
      {"Ctrl+F5", GDK_KEY_F5, kCtrl, ReloadBypassingCache},
      {"Alt+Left", GDK_KEY_Left, kAlt, Back},
      {"Alt+Right", GDK_KEY_Right, kAlt, Forward},
      {"Alt+Left with Num Lock", GDK_KEY_Left, kAlt | GDK_MOD2_MASK, Back},
      {"the keyboard's Back key", GDK_KEY_Back, kNone, Back},
      {"Ctrl+plus with Shift", GDK_KEY_plus, kCtrl | kShift, ZoomIn},
      {"Ctrl+plus without Shift", GDK_KEY_plus, kCtrl, ZoomIn},
      {"Ctrl+=", GDK_KEY_equal, kCtrl, ZoomIn},
      {"Ctrl+keypad plus", GDK_KEY_KP_Add, kCtrl, ZoomIn},
      {"Ctrl+minus", GDK_KEY_minus, kCtrl, ZoomOut},
      {"Ctrl+keypad minus", GDK_KEY_KP_Subtract, kCtrl, ZoomOut},
      {"Ctrl+0", GDK_KEY_0, kCtrl, ZoomReset},
      {"Ctrl+F", GDK_KEY_f, kCtrl, OpenFind},
      {"F3", GDK_KEY_F3, kNone, FindNext},
      {"Shift+F3", GDK_KEY_F3, kShift, FindPrevious},
      {"Ctrl+Shift+G", GDK_KEY_G, kCtrl | kShift, FindPrevious},
      // Not the browser's.
      {"R alone", GDK_KEY_r, kNone, std::nullopt},
      {"Left alone", GDK_KEY_Left, kNone, std::nullopt},
      {"Ctrl+Left", GDK_KEY_Left, kCtrl, std::nullopt},
      {"Ctrl+Alt+Left", GDK_KEY_Left, kCtrl | kAlt, std::nullopt},
      {"Ctrl+Alt+R", GDK_KEY_r, kCtrl | kAlt, std::nullopt},
      {"Super+F5", GDK_KEY_F5, GDK_SUPER_MASK, std::nullopt},
      {"Super+F5 as Mod4", GDK_KEY_F5, GDK_MOD4_MASK, std::nullopt},
      {"Ctrl+Alt+plus", GDK_KEY_plus, kCtrl | kAlt, std::nullopt},
      {"Ctrl+Shift+F", GDK_KEY_F, kCtrl | kShift, std::nullopt},
      {"F4", GDK_KEY_F4, kNone, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    const auto key = browser_key_for(c.keyval, c.state);
    ASSERT_EQ(key.has_value(), c.action.has_value()) << c.name;
    if (key) {
      EXPECT_EQ(key->action, *c.action) << c.name;
    }
  }
}

TEST(BrowserKeyTable, OnlyTheArrowsComeFromThePage) {
  // The engine scrolls on Alt+arrows and hands them back never; every other key it returns.
  EXPECT_EQ(browser_key_for(GDK_KEY_Left, kAlt)->route, KeyRoute::PageReported);
  EXPECT_EQ(browser_key_for(GDK_KEY_Right, kAlt)->route, KeyRoute::PageReported);
  EXPECT_EQ(browser_key_for(GDK_KEY_F5, kNone)->route, KeyRoute::EngineReturned);
  EXPECT_EQ(browser_key_for(GDK_KEY_Back, kNone)->route, KeyRoute::EngineReturned);
}

TEST(ZoomLevels, StepThroughTheLevelsAndStopAtTheEnds) {
  EXPECT_DOUBLE_EQ(next_zoom_level(1.0, true), 1.1);
  EXPECT_DOUBLE_EQ(next_zoom_level(1.1, true), 1.25);
  EXPECT_DOUBLE_EQ(next_zoom_level(1.0, false), 0.9);
  EXPECT_DOUBLE_EQ(next_zoom_level(0.9, false), 0.8);
  EXPECT_DOUBLE_EQ(next_zoom_level(5.0, true), 5.0);
  EXPECT_DOUBLE_EQ(next_zoom_level(0.25, false), 0.25);
  // A level between two steps goes to the next step in that direction.
  EXPECT_DOUBLE_EQ(next_zoom_level(1.05, true), 1.1);
  EXPECT_DOUBLE_EQ(next_zoom_level(1.05, false), 1.0);
  // Beyond the ends it is left as it is rather than jumping the wrong way.
  EXPECT_DOUBLE_EQ(next_zoom_level(7.0, true), 7.0);
  EXPECT_DOUBLE_EQ(next_zoom_level(0.1, false), 0.1);
  // Up and down again comes back to the same level.
  double level = 1.0;
  for (int i = 0; i < 5; ++i) level = next_zoom_level(level, true);
  for (int i = 0; i < 5; ++i) level = next_zoom_level(level, false);
  EXPECT_DOUBLE_EQ(level, 1.0);
}

TEST(DesktopLinkRules, EverySchemeGioCanMountHereIsRefused) {
  using links::LinkRoute;
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  ASSERT_NE(schemes, nullptr);
  int seen = 0;
  for (; *schemes; ++seen, ++schemes) {
    // GVfs mounts web addresses too; those stay web addresses, in the window or the browser.
    if (std::string_view(*schemes) == "http" || std::string_view(*schemes) == "https") continue;
    const std::string address = std::string(*schemes) + "://host/share/x";
    EXPECT_EQ(links::route_new_window(address, "http://127.0.0.1:3000/", desktop_link_rules()),
              LinkRoute::Refused)
        << address;
    EXPECT_EQ(links::route_navigation(address, desktop_link_rules()), LinkRoute::Refused)
        << address;
  }
  EXPECT_GT(seen, 0) << "GIO reports no file system schemes (not even file)";
  // What is no file system still goes out.
  EXPECT_EQ(links::route_navigation("mailto:a@example.com", desktop_link_rules()),
            LinkRoute::Desktop);
}

}  // namespace
}  // namespace qv::shell::gtk
