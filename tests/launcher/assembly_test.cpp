// The builder holds exactly the launcher's additions to the shell's defaults.

#include <gtest/gtest.h>

#include "launcher/run.h"
#include "launcher/setup.h"
#include "launcher/try_again.h"
#include "launcher/window_events.h"
#include "shell/acl/command_plugin.h"

namespace qv::launcher {
namespace {

// The handlers and setup step are compared as function pointers, so they must be the launcher's
// own functions. The size checks are ASSERTs so that front() is never reached on an empty list.
TEST(Assembly, BuilderHoldsTheAutostartPluginTheSetupStepAndTheHandlers) {
  const auto builder = assemble_app_builder();
  ASSERT_EQ(builder.plugins.size(), 1u);
  EXPECT_EQ(builder.plugins.front()->name(), "autostart");
  EXPECT_EQ(builder.setup, &setup_app);
  ASSERT_EQ(builder.window_event_handlers.size(), 1u);
  EXPECT_EQ(builder.window_event_handlers.front(), &handle_window_event);
  ASSERT_EQ(builder.page_load_handlers.size(), 1u);
  EXPECT_EQ(builder.page_load_handlers.front(), &handle_page_load);
}

}  // namespace
}  // namespace qv::launcher
