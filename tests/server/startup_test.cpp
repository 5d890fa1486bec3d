// The start-up thread against the shell's headless backend: what it posts to window "main" for
// each outcome, in order, with real fixture servers on free ports.
#include "server/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_context.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "server/error_page.h"
#include "server/port_cleanup.h"
#include "server_test_support.h"
#include "shell/headless/headless_backend.h"
#include "support/scoped_env.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;

// A running application on the headless backend, with window "main" created by the context.
class StartupTest : public ::testing::Test {
 protected:
  // Builds the app on the headless backend, which shares world_ with the test. Creating window
  // "main" happens on the loop, so SetUp waits until the world reports it before the test body
  // runs.
  void SetUp() override {
    auto context = config::build_context(shell::assets::AssetTable{});
    // With the window list empty, "main" is never created. This is what the NoWindow outcome
    // needs.
    if (!with_main_window_) context.config.application.windows.clear();
    auto built = shell::build_app(shell::new_app_builder(), std::move(context),
                                  std::make_unique<shell::headless::HeadlessBackend>(world_));
    ASSERT_TRUE(built.ok()) << built.error().message;
    loop_ = std::make_unique<shell::headless::LoopThread>(std::move(built).value());
    if (with_main_window_) {
      ASSERT_TRUE(world_->wait_until([&] { return world_->window("main").has_value(); }));
    } else {
      // With no window to wait for, draining makes sure that start-up work already posted by the
      // loop has run.
      drain();
    }
  }
  void TearDown() override {
    if (loop_) {
      // Exit code 0 is requested and expected back, so a loop that fails to stop shows up as a
      // test failure.
      shell::exit_app(loop_->handle(), 0);
      EXPECT_EQ(loop_->wait_for_exit(), std::optional<int>(0));
    }
  }

  StartupArgs args(std::filesystem::path log_dir, bool hidden = false) const {
    // The version string here must match the one passed to error_page_script in the expectations.
    return StartupArgs{loop_->handle(), install_.app(), std::move(log_dir), "0.1.28", hidden};
  }

  // Runs the start-up body here (off the loop thread, as the real thread does) and returns the
  // window requests it caused, once the loop has carried out everything posted.
  std::vector<std::string> run_startup(StartupArgs startup_args, std::chrono::milliseconds ready) {
    // The body runs synchronously on the test thread. outcome_ records what it reports so that
    // tests can check it after the journal.
    outcome_ =
        start_server_and_load_ui_with(std::move(startup_args), StartupSettings{port_, ready});
    // Drain before reading the journal, so that every post the body made has been carried out.
    drain();
    std::vector<std::string> requests;
    for (const std::string& line : world_->journal()) {
      // rfind(call, 0) == 0 is a prefix test. Only requests to "main" of these three kinds are
      // kept, in journal order.
      for (const char* call : {"eval_script main", "show_window main", "focus_window main"}) {
        if (line.rfind(call, 0) == 0) requests.push_back(line);
      }
    }
    return requests;
  }

  void drain() {
    // The flag is shared, so it stays valid if the wait fails and the task still runs later.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // This relies on posts running in the order given. Once the marker task has run, everything
    // posted before it has run too.
    world_->post([done] { *done = true; });
    ASSERT_TRUE(world_->wait_until([&] { return done->load(); }));
  }

  static std::vector<std::string> shown_with(const std::string& script) {
    // The expected order is content first, then show, then focus.
    return {"eval_script main " + script, "show_window main", "focus_window main"};
  }

  bool with_main_window_ = true;
  // cleaner_ is the first member, so it is built first and destroyed last. This ends any child
  // left in SERVER_PROCESS before and after each test.
  ServerSlotCleaner cleaner_;
  InstallDir install_;
  // The port is chosen once per fixture and handed to the start-up through StartupSettings.
  std::uint16_t port_ = free_ephemeral_port();
  std::optional<StartupOutcome> outcome_;
  std::shared_ptr<shell::headless::HeadlessWorld> world_ =
      std::make_shared<shell::headless::HeadlessWorld>();
  std::unique_ptr<shell::headless::LoopThread> loop_;
};

TEST_F(StartupTest, NavigatesToTheServerThenShowsAndFocuses) {
  install_.stage_server("report_server.js");
  install_.stage_runtime();
  const auto requests = run_startup(args(install_.logs()), 20s);
  EXPECT_EQ(
      requests,
      shown_with("window.location.replace('http://127.0.0.1:" + std::to_string(port_) + "')"));
  const auto main = world_->window("main");
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->focused);
  EXPECT_EQ(outcome_, StartupOutcome::ServerPagePosted);
}

TEST_F(StartupTest, StartedHiddenLoadsThePageButNeverShowsTheWindow) {
  install_.stage_server("report_server.js");
  install_.stage_runtime();
  // Started hidden: the navigation script is still posted, but there is no show or focus request.
  const auto requests = run_startup(args(install_.logs(), true), 20s);
  EXPECT_EQ(requests, (std::vector<std::string>{"eval_script main " + navigation_script(port_)}));
  EXPECT_FALSE(world_->window("main")->visible);
}

TEST_F(StartupTest, ServerMissingListsEveryPathInSearchOrder) {
  const std::filesystem::path exe_dir = platform::current_exe_path().value().parent_path();
  // No server is staged, so every candidate is missing. The error lists the app folder, its
  // resources folder, the executable's folder and its resources folder, in that order.
  const LaunchError missing = ServerMissing{{install_.app() / "server" / "server.js",
                                             install_.app() / "resources" / "server" / "server.js",
                                             exe_dir / "server" / "server.js",
                                             exe_dir / "resources" / "server" / "server.js"}};
  EXPECT_EQ(run_startup(args(install_.logs()), 20s),
            shown_with(error_page_script(missing, install_.logs(), "0.1.28")));
  EXPECT_EQ(outcome_, StartupOutcome::ErrorPagePosted);
}

TEST_F(StartupTest, SpawnFailedNamesTheStartError) {
  install_.stage_server("silent_server.js");
  // The runtime is not staged and PATH names only an empty folder, so no program can be found to
  // start the server.
  const auto empty_bin = install_.root() / "empty-bin";
  std::filesystem::create_directories(empty_bin);
  qv::testing::ScopedEnv path("PATH", empty_bin.c_str());
  EXPECT_EQ(
      run_startup(args(install_.logs()), 20s),
      shown_with(error_page_script(SpawnFailed{"program not found"}, install_.logs(), "0.1.28")));
}

TEST_F(StartupTest, LogsUnwritableNamesTheFileError) {
  install_.stage_server("silent_server.js");
  install_.stage_runtime();
  // A file sits where the logs folder should be, so creating the log folder fails with the
  // system's "Not a directory" text.
  write_file(install_.logs(), "a file");
  EXPECT_EQ(run_startup(args(install_.logs()), 20s),
            shown_with(error_page_script(LogsUnwritable{"Not a directory (os error 20)"},
                                         install_.logs(), "0.1.28")));
}

TEST_F(StartupTest, NotRespondingWhenTheServerNeverListensAndTheServerRunsOn) {
  install_.stage_server("silent_server.js");
  install_.stage_runtime();
  // The 300 ms limit expires because silent_server never listens. That yields NotResponding, yet
  // the child stays in the slot unended.
  const auto requests = run_startup(args(install_.logs(), true), 300ms);
  EXPECT_EQ(
      requests,
      (std::vector<std::string>{"eval_script main " +
                                error_page_script(NotResponding{}, install_.logs(), "0.1.28")}));
  auto slot = SERVER_PROCESS.lock();
  ASSERT_TRUE(slot->has_value());
  EXPECT_FALSE((*slot)->try_wait()) << "the server was ended";
}

TEST_F(StartupTest, AServerThatExitsAtOnceIsReportedWithItsExitCodeAndLastWords) {
  install_.stage_server("exits_at_once.js");
  install_.stage_runtime();
  // A wait that did not end with the child would give NotResponding after the full limit.
  const auto requests = run_startup(args(install_.logs()), 20s);
  const LaunchError stopped = ServerStopped{
      "exit code 1", "fixture: starting\nError: Cannot find module '<missing> & \"gone\"'"};
  EXPECT_EQ(requests, shown_with(error_page_script(stopped, install_.logs(), "0.1.28")));
  EXPECT_EQ(outcome_, StartupOutcome::ErrorPagePosted);
}

TEST_F(StartupTest, APoisonedServerSlotEndsTheThreadAloneBeforeAnythingIsPosted) {
  install_.stage_server("report_server.js");
  install_.stage_runtime();
  // The guard is destroyed while an exception unwinds, which marks the slot as poisoned for later
  // lockers.
  try {
    auto slot = SERVER_PROCESS.lock();
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  ::testing::internal::CaptureStderr();
  auto thread =
      platform::spawn_thread([startup_args = args(install_.logs()), port = port_]() mutable {
        start_server_and_load_ui_with(std::move(startup_args), StartupSettings{port, 20s});
      });
  ASSERT_TRUE(thread);
  // join() reports false because the body fails. The message names the poisoned slot, and no eval
  // or show request reaches the journal.
  EXPECT_FALSE(thread->join());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "thread '<unnamed>' failed: the server process slot is poisoned\n");
  drain();
  for (const std::string& line : world_->journal()) {
    EXPECT_EQ(line.rfind("eval_script", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("show_window", 0), std::string::npos) << line;
  }
  // The untracked child was started by this test: end it.
  ASSERT_TRUE(eventually([&] { return accepts_connections(port_); }));
  free_port(port_);
  EXPECT_TRUE(eventually([&] { return !accepts_connections(port_); }));
  // Clearing the poison lets later tests, and this fixture's own cleaner, lock the slot again.
  SERVER_PROCESS.clear_poison();
}

class StartupWithoutMainWindowTest : public StartupTest {
 protected:
  // The flag is set in the constructor because SetUp, which reads it, runs later.
  StartupWithoutMainWindowTest() { with_main_window_ = false; }
};

// With no main window there is nothing to post to, but the server that was started keeps running
// in the slot.
TEST_F(StartupWithoutMainWindowTest, NothingIsPostedAndTheServerRunsOn) {
  install_.stage_server("report_server.js");
  install_.stage_runtime();
  EXPECT_TRUE(run_startup(args(install_.logs()), 20s).empty());
  EXPECT_EQ(outcome_, StartupOutcome::NoWindow);
  EXPECT_FALSE(world_->window("main").has_value());
  auto slot = SERVER_PROCESS.lock();
  ASSERT_TRUE(slot->has_value()) << "the started server must keep running";
  EXPECT_FALSE((*slot)->try_wait());
}

TEST_F(StartupTest, OutsideTextInThePageStaysText) {
  // A log folder whose name holds markup, quotes, an ampersand, backslashes, CR and LF.
  const auto hostile = install_.root() / "<script>alert('x')</script> & \"q\" \\a\\\\b\r\nc";
  const auto requests = run_startup(args(hostile), 20s);
  ASSERT_EQ(requests.size(), 3u);
  const std::string& posted = requests[0];
  // The displayed log path is the root's display text joined with "/" and the raw name, as built
  // below.
  const std::string root = platform::path_display_text(install_.root());
  const std::string expected_page = error_page_html(
      launch_error_message(ServerMissing{
          {install_.app() / "server" / "server.js",
           install_.app() / "resources" / "server" / "server.js",
           platform::current_exe_path().value().parent_path() / "server" / "server.js",
           platform::current_exe_path().value().parent_path() / "resources" / "server" /
               "server.js"}}),
      root + "/<script>alert('x')</script> & \"q\" \\a\\\\b\r\nc", "0.1.28");
  // The whole page travels as one JS string literal, escaped by escape_js_string, inside
  // document.write.
  EXPECT_EQ(posted, "eval_script main document.open(); document.write('" +
                        escape_js_string(expected_page) + "'); document.close();");
  // Inside the HTML the name is entity-escaped, while backslashes, CR and LF stay as they are. The
  // JS escaping then removes the raw CR and any "<script>" from the posted text.
  EXPECT_NE(expected_page.find("<code>" + root +
                               "/&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; "
                               "&quot;q&quot; \\a\\\\b\r\nc</code>"),
            std::string::npos);
  EXPECT_EQ(posted.find("<script>"), std::string::npos);
  EXPECT_EQ(posted.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace qv::server
