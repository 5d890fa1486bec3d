/*
 * Fills in window "main": the label, the start page as an app URL, centring, the size and minimum
 * size, the title and initial visibility. Every field that the key table marks as set by the app
 * gets its value here.
 */
#include "config/window_settings.h"

namespace qv::config {

using shell::context::WindowSettings;
using shell::context::WindowUrl;

WindowSettings main_window_settings() {
  WindowSettings w;
  w.label = kMainWindowLabel;
  w.url = WindowUrl::app(std::filesystem::path(kStartPagePath));
  w.center = true;
  w.width = 1280;
  w.height = 800;
  w.min_width = 900;
  w.min_height = 600;
  w.title = kMainWindowTitle;
  // It starts hidden; the capability includes core:window:allow-show, so the page can show the
  // window itself.
  w.visible = false;
  return w;
}

}  // namespace qv::config
