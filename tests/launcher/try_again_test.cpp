// "Try again": a reload of the start page after a start-up has posted the error page runs the
// start-up again, with the same folders and version, shown; nothing else does.

#include <gtest/gtest.h>

#include "launcher/startup_launch.h"
#include "launcher_harness.h"
#include "server/server_state.h"

namespace qv::launcher {
namespace {

using testing::LauncherUnderTest;
using testing::StartupRecorder;

constexpr const char* kStartPage = "quorvantelios://localhost/index.html";

TEST(TryAgain, TheFirstLoadOfTheStartPageNeverRestarts) {
  LauncherUnderTest launcher;
  ASSERT_TRUE(launcher.wait_startup_idle());
  // A quick error page may be written before the start page has finished its first load.
  launcher.world().finish_page_load("main", kStartPage);
  launcher.settle();
  EXPECT_EQ(StartupRecorder::instance().starts().size(), 1u);
}

TEST(TryAgain, AReloadAfterTheStartUpEndedStartsItAgainShown) {
  LauncherUnderTest launcher;
  ASSERT_TRUE(launcher.wait_startup_idle());
  launcher.world().finish_page_load("main", kStartPage);
  launcher.world().finish_page_load("main", kStartPage);  // the reload of "Try again"
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(2));
  const auto starts = StartupRecorder::instance().starts();
  EXPECT_EQ(starts[1].resource_dir, starts[0].resource_dir);
  EXPECT_EQ(starts[1].log_dir, starts[0].log_dir);
  EXPECT_EQ(starts[1].app_version, starts[0].app_version);
  EXPECT_FALSE(starts[1].started_hidden);
}

TEST(TryAgain, TheStartPageBroughtBackAfterTheEngineEndedIsNoTryAgain) {
  LauncherUnderTest launcher;
  ASSERT_TRUE(launcher.wait_startup_idle());
  launcher.world().finish_page_load("main", kStartPage);
  launcher.world().end_engine_process("main", shell::EngineProcessEnd::RenderCrashed);
  ASSERT_TRUE(launcher.world().wait_until([&] { return !launcher.main_window().loads.empty(); }));
  launcher.world().finish_page_load("main", kStartPage);  // the load that brings it back
  launcher.settle();
  EXPECT_EQ(StartupRecorder::instance().starts().size(), 1u);
  // A reload by the user afterwards is "Try again" as before.
  launcher.world().finish_page_load("main", kStartPage);
  EXPECT_TRUE(StartupRecorder::instance().wait_for_starts(2));
}

TEST(TryAgain, AHiddenStartIsRestartedShown) {
  LauncherUnderTest launcher;
  ASSERT_TRUE(launcher.wait_startup_idle());
  launcher.world().post([] {
    auto args = last_startup_args().value();
    args.started_hidden = true;
    ASSERT_TRUE(spawn_startup_thread(std::move(args)));
  });
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(2));
  ASSERT_TRUE(launcher.wait_startup_idle());
  launcher.world().finish_page_load("main", kStartPage);
  launcher.world().finish_page_load("main", kStartPage);
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(3));
  EXPECT_TRUE(StartupRecorder::instance().starts()[1].started_hidden);
  EXPECT_FALSE(StartupRecorder::instance().starts()[2].started_hidden);
}

TEST(TryAgain, NoRestartWhileAStartUpRuns) {
  LauncherUnderTest launcher(nullptr, /*gate_open=*/false);
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(1));
  for (int i = 0; i < 3; ++i) launcher.world().finish_page_load("main", kStartPage);
  launcher.settle();
  EXPECT_EQ(StartupRecorder::instance().starts().size(), 1u);
  EXPECT_TRUE(startup_thread_running());
}

TEST(TryAgain, PagesOfTheServerNeverRestart) {
  LauncherUnderTest launcher;
  ASSERT_TRUE(launcher.wait_startup_idle());
  launcher.world().finish_page_load("main", kStartPage);
  for (const char* url : {"http://127.0.0.1:3000/", "http://127.0.0.1:3000/invoices",
                          "http://localhost/index.html", "about:blank"}) {
    launcher.world().finish_page_load("main", url);
  }
  launcher.settle();
  EXPECT_EQ(StartupRecorder::instance().starts().size(), 1u);
}

TEST(TryAgain, AfterTheServersPageOwnOriginLoadsNeverRestart) {
  // The server's page may link back to the shell's own origin; that is no "Try again".
  LauncherUnderTest launcher(nullptr, /*gate_open=*/false);
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(1));
  StartupRecorder::instance().set_outcome(server::StartupOutcome::ServerPagePosted);
  StartupRecorder::instance().open_gate();
  ASSERT_TRUE(launcher.wait_startup_idle());
  for (int i = 0; i < 3; ++i) launcher.world().finish_page_load("main", kStartPage);
  launcher.settle();
  EXPECT_EQ(StartupRecorder::instance().starts().size(), 1u);
}

TEST(TryAgain, TheRestartEndsAServerThatNeverAnswered) {
  LauncherUnderTest launcher;
  ASSERT_TRUE(launcher.wait_startup_idle());
  auto child = testing::start_stand_in_server();
  const auto pid = child.id();
  *server::SERVER_PROCESS.lock() = std::move(child);
  launcher.world().finish_page_load("main", kStartPage);
  launcher.world().finish_page_load("main", kStartPage);
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(2));
  EXPECT_TRUE(testing::wait_process_ended(pid));
  EXPECT_FALSE(server::SERVER_PROCESS.lock()->has_value());
}

}  // namespace
}  // namespace qv::launcher
