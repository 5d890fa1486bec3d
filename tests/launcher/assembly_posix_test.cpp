// The start-at-login entry that the launcher's plugin writes starts the program with "--hidden":
// an XDG autostart entry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "launcher_harness.h"
#include "shell/acl/command_plugin.h"
#include "shell/core/runtime.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qv::launcher {
namespace {

namespace fs = std::filesystem;
namespace acl = shell::acl;

// The environment variable points at a fresh, empty temp directory. The plugin writes its entry
// there and not into the user's own configuration. Any Exec line found below can only have come
// from this one call.
TEST(Assembly, TheStartAtLoginEntryStartsTheProgramHidden) {
  const qv::testing::TempDir config_home;
  const qv::testing::ScopedEnv config_home_env("XDG_CONFIG_HOME", config_home.path().c_str());

  testing::LauncherUnderTest launcher;
  std::promise<acl::CommandOutcome> enabled;
  // The plugin is found and invoked on the loop's thread, and the promise carries the outcome back
  // to the test thread, which blocks in get(). A missing plugin becomes a rejected outcome, so the
  // ASSERT reports its payload instead of dereferencing null.
  launcher.world().post([&enabled, h = launcher.handle()] {
    acl::CommandPlugin* plugin = h.runtime().find("autostart");
    acl::Invocation call{};
    call.command = "enable";
    call.args_json = "{}";
    call.window_label = "main";
    call.webview_label = "main";
    enabled.set_value(plugin ? plugin->invoke(call).value_or(acl::CommandOutcome{})
                             : acl::CommandOutcome::rejected("no autostart plugin"));
  });
  const auto outcome = enabled.get_future().get();
  ASSERT_TRUE(outcome.ok) << outcome.payload;

  std::string exec_line;
  // Every file in the autostart directory is read, and the last Exec= line seen wins. If there is
  // none, exec_line stays empty and ASSERT_GE fails.
  for (const auto& entry : fs::directory_iterator(config_home / "autostart")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Exec=", 0) == 0) exec_line = line;
    }
  }
  const std::string suffix = " --hidden";
  ASSERT_GE(exec_line.size(), suffix.size()) << exec_line;
  EXPECT_EQ(exec_line.substr(exec_line.size() - suffix.size()), suffix) << exec_line;
  // find gives the first occurrence, and it equals size minus 8 (the length of "--hidden") only
  // when that is the trailing one. For "Exec=/usr/bin/x --hidden" (24 characters) find returns 16
  // = 24 - 8.
  EXPECT_EQ(exec_line.find("--hidden"), exec_line.size() - 8) << "one argument, given once";
}

}  // namespace
}  // namespace qv::launcher
