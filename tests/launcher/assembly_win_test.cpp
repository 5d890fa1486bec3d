// The start-at-login entry that the launcher's plugin writes starts the program with "--hidden":
// the Run-key value, the executable's path in quotes.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "launcher_harness.h"
#include "platform/win/windows_api.h"
#include "shell/acl/command_plugin.h"
#include "shell/core/runtime.h"
#include "shell/plugins/run_key_win.h"

namespace qv::launcher {
namespace {

namespace acl = shell::acl;

// GetModuleFileNameW returns the count of characters written, without the terminator, so the
// resize trims the buffer to the path. On failure it returns 0 and the path is empty.
std::wstring module_path() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return buffer;
}

// Reads a string value under HKEY_LOCAL_MACHINE at the plugin's Run-key path. Any failure, an
// absent value included, yields an empty string, which the final check uses to show that disable
// removed the entry.
std::wstring machine_run_value(const wchar_t* name) {
  const std::wstring key(shell::plugins::autostart::run_key::kRunKeyPath);
  std::wstring data(4096, L'\0');
  DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data.data(),
                     &bytes) != ERROR_SUCCESS) {
    return {};
  }
  // RegGetValueW reports the bytes written including the terminating null. For example, 10 bytes
  // is 5 wchar_t, of which 4 are text.
  data.resize(bytes / sizeof(wchar_t) - 1);
  return data;
}

// The plugin is invoked on the loop's thread, and the promise hands the outcome back to the
// calling thread, which blocks until it is set.
acl::CommandOutcome call_autostart(testing::LauncherUnderTest& launcher, const char* command) {
  std::promise<acl::CommandOutcome> done;
  launcher.world().post([&done, command, h = launcher.handle()] {
    acl::CommandPlugin* plugin = h.runtime().find("autostart");
    acl::Invocation call{};
    call.command = command;
    call.args_json = "{}";
    call.window_label = "main";
    call.webview_label = "main";
    done.set_value(plugin ? plugin->invoke(call).value_or(acl::CommandOutcome{})
                          : acl::CommandOutcome::rejected("no autostart plugin"));
  });
  return done.get_future().get();
}

TEST(Assembly, TheStartAtLoginEntryStartsTheProgramHidden) {
  testing::LauncherUnderTest launcher;
  const auto enabled = call_autostart(launcher, "enable");
  ASSERT_TRUE(enabled.ok) << enabled.payload;
  // The value is read between enable and disable, so the Run entry is already gone by the time the
  // comparison can fail.
  const std::wstring value = machine_run_value(L"quorvantelios");
  const auto disabled = call_autostart(launcher, "disable");
  EXPECT_TRUE(disabled.ok) << disabled.payload;

  EXPECT_EQ(value, L"\"" + module_path() + L"\" --hidden");
  EXPECT_EQ(machine_run_value(L"quorvantelios"), L"");
}

}  // namespace
}  // namespace qv::launcher
