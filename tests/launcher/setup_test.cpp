// The setup step on the headless backend: the tray icon and its menu, the title, the folders
// and the one start-up thread; and its pure parts (the hidden flag, the title, the fallbacks).

#include "launcher/setup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "launcher_harness.h"
#include "shell/app.h"

namespace qv::launcher {
namespace {

using testing::LauncherUnderTest;
using testing::StartupRecorder;

// Constructing the launcher runs setup once; the checks then read what setup left in the headless
// world and what the start-up recorder saw, without acting on the tray or window.
TEST(SetupStep, BuildsTheTrayIconTitlesTheWindowAndStartsOneStartUp) {
  LauncherUnderTest launcher;
  const auto trays = launcher.world().trays();
  ASSERT_EQ(trays.size(), 1u);
  const auto& tray = trays.front();
  ASSERT_TRUE(tray.menu.has_value());
  // Items are checked by index, so exactly two are expected, with "open" first and "quit" second;
  // a third item or a swapped order fails here.
  ASSERT_EQ(tray.menu->items.size(), 2u);
  EXPECT_EQ(tray.menu->items[0].id, "open");
  EXPECT_EQ(tray.menu->items[0].label, "Open Quorvantelios");
  EXPECT_TRUE(tray.menu->items[0].enabled);
  EXPECT_EQ(tray.menu->items[1].id, "quit");
  EXPECT_EQ(tray.menu->items[1].label, "Quit");
  EXPECT_TRUE(tray.menu->items[1].enabled);
  // The menu must not open on a left click, because the tray event tests expect a released left
  // click on the icon to reveal the main window instead.
  EXPECT_FALSE(tray.menu_on_left_click);
  // The tray icon reuses the context's default window icon rather than an image of its own.
  EXPECT_EQ(tray.image, testing::real_context().default_window_icon);
  EXPECT_FALSE(tray.tooltip.has_value());
  EXPECT_FALSE(tray.title.has_value());

  const auto window = launcher.main_window();
  // The title is main_window_title applied to the version, and "0.1.28" is the same version that
  // must reach the start-up arguments below.
  EXPECT_EQ(window.title, "Quorvantelios \xE2\x80\x94 GST Billing (v0.1.28)");
  EXPECT_FALSE(window.visible) << "the start-up thread, not setup, shows the window";

  // The start-up runs on a thread of its own, so the recorder is waited on; reading it at once
  // could find it still empty.
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(1));
  const auto starts = StartupRecorder::instance().starts();
  ASSERT_EQ(starts.size(), 1u);
  const auto& args = starts.front();
  // The folders are compared with what the shell resolves for the same handle, so the start-up got
  // the resolved folders and not the fallbacks; value() assumes both resolve on the headless
  // backend.
  shell::App app(launcher.handle());
  EXPECT_EQ(args.resource_dir, shell::resolve_resource_dir(app).value());
  EXPECT_EQ(args.log_dir, shell::resolve_app_log_dir(app).value());
  EXPECT_EQ(args.app_version, "0.1.28");
  EXPECT_FALSE(args.started_hidden);
}

TEST(SetupStep, TrayIconExistsBeforeTheTitleChanges) {
  LauncherUnderTest launcher;
  const auto journal = launcher.world().journal();
  // find returns the first journal line that starts with the prefix; rfind(prefix, 0) == 0 only
  // looks for a match at position 0.
  const auto find = [&](std::string_view prefix) {
    return std::find_if(journal.begin(), journal.end(),
                        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  };
  const auto tray = find("create_tray");
  const auto title = find("set_window_title main");
  ASSERT_NE(tray, journal.end());
  ASSERT_NE(title, journal.end());
  // Both iterators point into the same vector, so the tray's creation must be logged earlier than
  // the change of the main window's title.
  EXPECT_LT(tray, title);
}

TEST(SetupStep, WithoutWindowMainTheStartUpStillStarts) {
  LauncherUnderTest launcher([](shell::context::AppContext& context) {
    // Relabelling the first configured window leaves no window "main".
    context.config.application.windows.front().label = "x";
  });
  EXPECT_TRUE(StartupRecorder::instance().wait_for_starts(1));
  // Window "x" keeps a title without the version, so setup retitled nothing, yet the start-up
  // still ran.
  EXPECT_EQ(launcher.world().window("x")->title, "Quorvantelios \xE2\x80\x94 GST Billing");
}

TEST(SetupStep, HiddenArgumentMatchesOnlyTheExactText) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  // Only an argument equal to "--hidden" counts, at any position, the first included. Case
  // changes, other prefixes, a value, padding spaces and the 9-character string that keeps its
  // trailing NUL all miss, and an empty list is not hidden.
  const Case cases[] = {
      {{"quorvantelios"}, false},
      {{"quorvantelios", "--hidden"}, true},
      {{"quorvantelios", "--hidden", "--other"}, true},
      {{"quorvantelios", "a", "--hidden", "b"}, true},
      {{"--hidden"}, true},
      {{"quorvantelios", "--Hidden"}, false},
      {{"quorvantelios", "--HIDDEN"}, false},
      {{"quorvantelios", "-hidden"}, false},
      {{"quorvantelios", "/hidden"}, false},
      {{"quorvantelios", "--hidden=1"}, false},
      {{"quorvantelios", "--hidden "}, false},
      {{"quorvantelios", " --hidden"}, false},
      {{"quorvantelios", std::string("--hidden\0", 9)}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets make spaces and empty arguments visible in the trace, e.g. {"quorvantelios", "
    // --hidden"} shows as "[quorvantelios][ --hidden]"; an empty list gives an empty trace.
    for (const auto& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(has_hidden_argument(c.args), c.hidden);
  }
}

TEST(SetupStep, TitleCarriesTheVersionUnchanged) {
  EXPECT_EQ(main_window_title("0.1.28"), "Quorvantelios \xE2\x80\x94 GST Billing (v0.1.28)");
  // Pre-release and build parts such as "-rc.1+b7" are kept verbatim inside "(v...)".
  EXPECT_EQ(main_window_title("1.0.0-rc.1+b7"),
            "Quorvantelios \xE2\x80\x94 GST Billing (v1.0.0-rc.1+b7)");
}

TEST(SetupStep, FolderFallbacks) {
  // A failed Result stands for a folder that could not be resolved.
  const Result<std::filesystem::path> failed = fail("no such folder");
  // The resource folder falls back to "."; a resolved path passes through unchanged.
  EXPECT_EQ(resource_dir_or_fallback(failed), std::filesystem::path("."));
  EXPECT_EQ(resource_dir_or_fallback(std::filesystem::path("/opt/q")),
            std::filesystem::path("/opt/q"));
  // The log fallback is "logs" joined under the second argument, so "/opt/q" gives "/opt/q/logs";
  // a resolved log folder wins and the second argument is then ignored.
  EXPECT_EQ(log_dir_or_fallback(failed, "."), std::filesystem::path("./logs"));
  EXPECT_EQ(log_dir_or_fallback(failed, "/opt/q"), std::filesystem::path("/opt/q/logs"));
  EXPECT_EQ(log_dir_or_fallback(std::filesystem::path("/home/u/logs"), "/opt/q"),
            std::filesystem::path("/home/u/logs"));
}

}  // namespace
}  // namespace qv::launcher
