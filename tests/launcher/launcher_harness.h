#pragma once
// The launcher on the headless backend: the real builder, setup step and handlers, the real
// application context, and a recording start-up body instead of the real server start.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "platform/process.h"
#include "server/startup.h"
#include "shell/headless/headless_backend.h"
#include "support/real_context.h"

namespace qv::launcher::testing {

// Records every start-up it is asked to run. While the gate is closed the bodies wait in it, so
// a test can look at a thread that is still running.
class StartupRecorder {
 public:
  static StartupRecorder& instance();
  static server::StartupOutcome body(server::StartupArgs args);

  void reset(bool gate_open = true);
  void open_gate();
  // What the recorded start-ups report; an error page unless a test says otherwise.
  void set_outcome(server::StartupOutcome outcome);
  std::vector<server::StartupArgs> starts() const;
  bool wait_for_starts(std::size_t count) const;
  bool wait_for_ended(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<server::StartupArgs> starts_;
  std::size_t ended_ = 0;
  bool gate_open_ = true;
  server::StartupOutcome outcome_ = server::StartupOutcome::ErrorPagePosted;
};

using qv::testing::real_context;

// A real child process to stand for the server in SERVER_PROCESS (per OS: launcher_harness_*.cpp).
platform::ChildProcess start_stand_in_server();
// True once the process has ended (a POSIX zombie counts as ended).
bool process_ended(std::int64_t pid);
bool wait_process_ended(std::int64_t pid);

// A launcher application running on the headless backend, its loop on a thread of its own.
class LauncherUnderTest {
 public:
  explicit LauncherUnderTest(
      std::function<void(shell::context::AppContext&)> edit_context = nullptr,
      bool gate_open = true);
  ~LauncherUnderTest();

  shell::headless::HeadlessWorld& world() { return *world_; }
  const shell::AppHandle& handle() const { return loop_->handle(); }
  shell::headless::WindowRecord main_window() const;
  std::string tray_id() const;
  std::optional<int> wait_for_exit();
  // Waits until every task posted so far has run.
  void settle();
  // Waits until no start-up thread runs, as the launcher itself sees it.
  bool wait_startup_idle();

 private:
  std::shared_ptr<shell::headless::HeadlessWorld> world_;
  std::unique_ptr<shell::headless::LoopThread> loop_;
};

// Checks inside a death test's child, where GoogleTest's own assertions do not reach the parent:
// each failed check is written to standard error and finish() ends the child with 1.
class Checks {
 public:
  void expect(bool ok, const char* what);
  [[noreturn]] void finish();

 private:
  bool failed_ = false;
};

// Process-wide launcher state back to that of a fresh process.
void reset_process_state();

}  // namespace qv::launcher::testing
