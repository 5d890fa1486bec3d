/*
 * Sets a web view's settings to never use hardware acceleration, so pages draw without GL.
 */
#include "shell/gtk/rendering_policy.h"

namespace qv::shell::gtk {

void apply_rendering_policy(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace qv::shell::gtk
