#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

// How the window's web view draws its pages: on the CPU, straight into the widget, without the
// engine's GL compositor. The application's pages are documents (tables, forms, text), which
// this draws as they are; the compositor's GL context, its threads and its buffers cost the
// start and the memory of a desktop without a GPU (it then renders GL on the CPU) more than they
// bring. Set on a view's settings before its first load.
void apply_rendering_policy(WebKitSettings* settings);

}  // namespace qv::shell::gtk
