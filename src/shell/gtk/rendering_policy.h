#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

// How the window's web view draws its pages: on the CPU, straight into the widget, without the
// engine's GL compositor. The application's pages are documents (tables, forms, text), which the
// CPU draws as well; the compositor's GL context, threads and buffers cost start-up time and
// memory, the most where there is no GPU and GL runs in software. WebGL still works. Set on a
// view's settings before its first load.
void apply_rendering_policy(WebKitSettings* settings);

}  // namespace qv::shell::gtk
