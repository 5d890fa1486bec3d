// The server's page after a start-up: its first load must commit within the limit, else the
// "didn't respond" page; a load that fails once our server child has ended brings the page of
// a stopped server. Either page is written into the start page, loaded anew, and its "Try
// again" starts the server again; nothing else does.

#include "launcher/server_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/startup_launch.h"
#include "launcher_harness.h"
#include "platform/exit_status_text.h"
#include "server/error_page.h"
#include "server/server_state.h"
#include "support/temp_dir.h"

namespace qv::launcher {
namespace {

using testing::LauncherUnderTest;
using testing::StartupRecorder;

constexpr const char* kStartPage = "quorvantelios://localhost/index.html";
constexpr const char* kServerPage = "http://127.0.0.1:3000/";
constexpr std::chrono::milliseconds kLimit{200};
const std::string kNotResponding = server::escape_js_string(
    server::escape_html(server::launch_error_message(server::NotResponding{})));

bool has_script_with(const shell::headless::WindowRecord& window, const std::string& text) {
  for (const auto& script : window.scripts) {
    if (script.find(text) != std::string::npos) return true;
  }
  return false;
}

// A launcher whose first start-up posted the navigation to the server's page; `before_the_end`
// runs while that start-up still waits in the recorder.
struct ServerPageShown {
  explicit ServerPageShown(const std::function<void(LauncherUnderTest&)>& before_the_end = {})
      : launcher(nullptr, /*gate_open=*/false) {
    EXPECT_TRUE(StartupRecorder::instance().wait_for_starts(1));
    set_first_load_limit(kLimit);
    // The start page's own first load, before the navigation.
    launcher.world().finish_page_load("main", kStartPage);
    if (before_the_end) before_the_end(launcher);
    launcher.settle();
    StartupRecorder::instance().set_outcome(server::StartupOutcome::ServerPagePosted);
    StartupRecorder::instance().open_gate();
    EXPECT_TRUE(launcher.wait_startup_idle());
  }
  LauncherUnderTest launcher;
};

TEST(ServerPage, AFirstLoadThatNeverCommitsGetsTheNotRespondingPageAndTryAgain) {
  ServerPageShown shown;
  auto& world = shown.launcher.world();
  ASSERT_TRUE(world.wait_until([&] { return !shown.launcher.main_window().loads.empty(); }));
  EXPECT_EQ(shown.launcher.main_window().loads, std::vector<std::string>{kStartPage});
  // Written once the start page is back, into it.
  EXPECT_FALSE(has_script_with(shown.launcher.main_window(), kNotResponding));
  world.commit_page_load("main", kStartPage);
  world.finish_page_load("main", kStartPage);
  ASSERT_TRUE(world.wait_until([&] { return error_page_posted(); }));
  EXPECT_TRUE(has_script_with(shown.launcher.main_window(), kNotResponding));
  shown.launcher.settle();
  EXPECT_EQ(StartupRecorder::instance().starts().size(), 1u);
  // "Try again" reloads the start page: the server is started again.
  world.finish_page_load("main", kStartPage);
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(2));
  EXPECT_FALSE(StartupRecorder::instance().starts()[1].started_hidden);
}

TEST(ServerPage, OnlyTheCommitOfTheServersOwnPageEndsTheLimit) {
  struct Case {
    const char* url;
    bool engine_error_page;
    bool error_page_expected;
  };
  const Case cases[] = {
      {kServerPage, false, false},
      {"http://127.0.0.1:3000/invoices?page=2", false, false},
      {kServerPage, true, true},  // the engine's page about a failed load
      {"http://127.0.0.1:4000/", false, true},
      {"http://localhost:3000/", false, true},
      {kStartPage, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.engine_error_page ? " (engine error page)" : ""));
    ServerPageShown shown([&](LauncherUnderTest& launcher) {
      launcher.world().commit_page_load("main", c.url, c.engine_error_page);
    });
    if (c.error_page_expected) {
      EXPECT_TRUE(shown.launcher.world().wait_until(
          [&] { return !shown.launcher.main_window().loads.empty(); }));
    } else {
      // Past the limit, and then some: nothing comes.
      std::this_thread::sleep_for(3 * kLimit);
      shown.launcher.settle();
      EXPECT_TRUE(shown.launcher.main_window().loads.empty());
    }
  }
}

// A child that has ended, in SERVER_PROCESS: the stand-in server, ended by force.
platform::ExitStatus put_ended_server() {
  auto child = testing::start_stand_in_server();
  EXPECT_TRUE(platform::kill_process(child));
  const auto status = child.wait_for(std::chrono::seconds(10));
  EXPECT_TRUE(status.has_value());
  *server::SERVER_PROCESS.lock() = std::move(child);
  return status.value_or(platform::ExitStatus{});
}

// A launcher whose last start-up used `log_dir` and posted the server's page.
void restart_with_log_dir(LauncherUnderTest& launcher, const std::filesystem::path& log_dir) {
  StartupRecorder::instance().set_outcome(server::StartupOutcome::ServerPagePosted);
  launcher.world().post([log_dir] {
    auto args = last_startup_args().value();
    args.log_dir = log_dir;
    ASSERT_TRUE(spawn_startup_thread(std::move(args)));
  });
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(2));
  ASSERT_TRUE(launcher.wait_startup_idle());
}

TEST(ServerPage, AFailedLoadOfAnEndedServerBringsTheStoppedPageAndTryAgainStartsIt) {
  LauncherUnderTest launcher;
  ASSERT_TRUE(launcher.wait_startup_idle());
  auto& world = launcher.world();
  world.finish_page_load("main", kStartPage);
  qv::testing::TempDir logs;
  {
    std::ofstream err(logs / "server-stderr.log", std::ios::binary);
    err << "listening\nError: Cannot find module 'better-sqlite3'\n";
    for (int i = 0; i < 14; ++i) err << "    at frame " << i << " <anonymous>\n";
  }
  restart_with_log_dir(launcher, logs.path());
  world.commit_page_load("main", kServerPage);
  world.finish_page_load("main", kServerPage);
  const platform::ExitStatus status = put_ended_server();

  // The reload fails: the server is gone. Twice, as a user pressing F5 again would.
  world.fail_page_load("main", "http://127.0.0.1:3000/invoices");
  world.fail_page_load("main", "http://127.0.0.1:3000/invoices");
  ASSERT_TRUE(world.wait_until([&] { return !launcher.main_window().loads.empty(); }));
  launcher.settle();
  EXPECT_EQ(launcher.main_window().loads, std::vector<std::string>{kStartPage});
  world.commit_page_load("main", kStartPage);
  world.finish_page_load("main", kStartPage);
  ASSERT_TRUE(world.wait_until([&] { return error_page_posted(); }));
  const auto window = launcher.main_window();
  const std::string page = window.scripts.empty() ? "" : window.scripts.back();
  EXPECT_NE(page.find(server::escape_js_string("The app&#39;s local server stopped (" +
                                               platform::exit_status_text(status) + ").")),
            std::string::npos)
      << page;
  // The line that says what failed first, then the last lines, each a line of its own.
  EXPECT_NE(page.find("Cannot find module &#39;better-sqlite3&#39;\\n\xE2\x80\xA6\\n    at frame 2 "
                      "&lt;anonymous&gt;\\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("at frame 13 &lt;anonymous&gt;</code>"), std::string::npos) << page;
  // The launcher never starts the server by itself...
  launcher.settle();
  EXPECT_EQ(StartupRecorder::instance().starts().size(), 2u);
  // ... "Try again" does.
  world.finish_page_load("main", kStartPage);
  ASSERT_TRUE(StartupRecorder::instance().wait_for_starts(3));
  EXPECT_EQ(StartupRecorder::instance().starts()[2].log_dir, logs.path());
}

TEST(ServerPage, AFailedLoadOfARunningServerOrDuringQuitChangesNothing) {
  for (const bool quitting : {false, true}) {
    SCOPED_TRACE(quitting ? "during Quit, the server ended" : "the server runs");
    LauncherUnderTest launcher;
    ASSERT_TRUE(launcher.wait_startup_idle());
    qv::testing::TempDir logs;
    restart_with_log_dir(launcher, logs.path());
    if (quitting) {
      put_ended_server();
      server::QUITTING.store(true);
    } else {
      *server::SERVER_PROCESS.lock() = testing::start_stand_in_server();
    }
    launcher.world().fail_page_load("main", kServerPage);
    launcher.settle();
    EXPECT_TRUE(launcher.main_window().loads.empty());
    EXPECT_EQ(StartupRecorder::instance().starts().size(), 2u);
  }
}

}  // namespace
}  // namespace qv::launcher
