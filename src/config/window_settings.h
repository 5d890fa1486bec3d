#pragma once
// This application's window "main" (`main_window_settings()`), and the key of each window
// setting as the shell's configuration format spells it (lower camel case), in the fields'
// declared order.

#include <array>
#include <string_view>

#include "shell/context/window_settings.h"

namespace qv::config {

struct WindowSettingKey {
  std::string_view key;  // as the configuration format spells it
  bool set_by_app;       // window "main" gives it a value of its own
};

inline constexpr std::array<WindowSettingKey, 63> kWindowSettingKeys{{
    {"label", false},
    {"create", false},
    {"url", false},
    {"userAgent", false},
    {"dragDropEnabled", false},
    {"center", true},
    {"x", false},
    {"y", false},
    {"width", true},
    {"height", true},
    {"minWidth", true},
    {"minHeight", true},
    {"maxWidth", false},
    {"maxHeight", false},
    {"preventOverflow", false},
    {"resizable", false},
    {"maximizable", false},
    {"minimizable", false},
    {"closable", false},
    {"title", true},
    {"fullscreen", false},
    {"focus", false},
    {"focusable", false},
    {"transparent", false},
    {"maximized", false},
    {"visible", true},
    {"decorations", false},
    {"alwaysOnBottom", false},
    {"alwaysOnTop", false},
    {"visibleOnAllWorkspaces", false},
    {"contentProtected", false},
    {"skipTaskbar", false},
    {"windowClassname", false},
    {"noRedirectionBitmap", false},
    {"theme", false},
    {"titleBarStyle", false},
    {"trafficLightPosition", false},
    {"hiddenTitle", false},
    {"acceptFirstMouse", false},
    {"tabbingIdentifier", false},
    {"additionalBrowserArgs", false},
    {"shadow", false},
    {"windowEffects", false},
    {"incognito", false},
    {"parent", false},
    {"proxyUrl", false},
    {"zoomHotkeysEnabled", false},
    {"browserExtensionsEnabled", false},
    {"useHttpsScheme", false},
    {"devtools", false},
    {"backgroundColor", false},
    {"backgroundThrottling", false},
    {"javascriptDisabled", false},
    {"allowLinkPreview", false},
    {"disableInputAccessoryView", false},
    {"dataDirectory", false},
    {"dataStoreIdentifier", false},
    {"scrollBarStyle", false},
    {"limitNavigationsToAppBoundDomains", false},
    {"activityName", false},
    {"createdByActivityName", false},
    {"requestedBySceneIdentifier", false},
    {"generalAutofillEnabled", false},
}};

// Window "main": centred, 1280 x 800, at least 900 x 600, hidden, titled, on the start page.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Quorvantelios \u2014 GST Billing";
inline constexpr std::string_view kStartPagePath = "index.html";
static_assert(kMainWindowTitle.size() == 29, "the title is 29 bytes of UTF-8");

shell::context::WindowSettings main_window_settings();

}  // namespace qv::config
