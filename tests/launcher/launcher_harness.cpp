/*
 * Runs the launcher's real application on the headless backend for tests. LauncherUnderTest resets
 * process-wide state, installs StartupRecorder::body as the start-up body, builds the app with the
 * launcher's builder and runs it on a LoopThread, then waits for the setup step's tray icon.
 * StartupRecorder's mutex and condition variable are shared between bodies on start-up threads and
 * waits on the test thread, each wait bounded by kWait. The destructor opens the gate before
 * stopping the loop, waits for start-up threads to end, and resets state again.
 */
#include "launcher_harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <utility>

#include "launcher/run.h"
#include "launcher/startup_launch.h"
#include "launcher/try_again.h"
#include "server/server_state.h"
#include "support/eventually.h"

namespace qv::launcher::testing {

namespace {
constexpr auto kWait = std::chrono::seconds(10);
}

StartupRecorder& StartupRecorder::instance() {
  static StartupRecorder recorder;
  return recorder;
}

// The body records its args and wakes waiters, then blocks while the gate is closed. ended_ counts
// only bodies past the gate. The outcome is read after the gate opens, so set_outcome before
// open_gate decides what a waiting body returns.
server::StartupOutcome StartupRecorder::body(server::StartupArgs args) {
  auto& self = instance();
  std::unique_lock lock(self.mutex_);
  self.starts_.push_back(std::move(args));
  self.changed_.notify_all();
  self.changed_.wait(lock, [&] { return self.gate_open_; });
  ++self.ended_;
  self.changed_.notify_all();
  return self.outcome_;
}

// The outcome is set back to ErrorPagePosted on each reset, so one test's outcome does not carry
// into the next.
void StartupRecorder::reset(bool gate_open) {
  std::lock_guard lock(mutex_);
  starts_.clear();
  ended_ = 0;
  gate_open_ = gate_open;
  outcome_ = server::StartupOutcome::ErrorPagePosted;
}

void StartupRecorder::set_outcome(server::StartupOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = outcome;
}

void StartupRecorder::open_gate() {
  std::lock_guard lock(mutex_);
  gate_open_ = true;
  changed_.notify_all();
}

std::vector<server::StartupArgs> StartupRecorder::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

bool StartupRecorder::wait_for_starts(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kWait, [&] { return starts_.size() >= count; });
}

bool StartupRecorder::wait_for_ended(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kWait, [&] { return ended_ >= count; });
}

bool wait_process_ended(std::int64_t pid) {
  return qv::testing::eventually([pid] { return process_ended(pid); }, kWait);
}

void Checks::expect(bool ok, const char* what) {
  if (ok) return;
  failed_ = true;
  std::fprintf(stderr, "check failed: %s\n", what);
}

void Checks::finish() {
  std::fflush(stderr);
  // _Exit skips atexit handlers and static destructors. stderr is flushed first so the parent can
  // read every report.
  std::_Exit(failed_ ? 1 : 0);
}

void reset_process_state() {
  server::QUITTING.store(false);
  {
    auto slot = server::SERVER_PROCESS.lock();
    // A poisoned slot is left untouched. A held child is killed, and the result is ignored, before
    // the slot is emptied.
    if (!slot.poisoned() && slot->has_value()) {
      (void)platform::kill_process(**slot);
      slot->reset();
    }
  }
  forget_startup_threads();
  forget_page_loads();
}

LauncherUnderTest::LauncherUnderTest(std::function<void(shell::context::AppContext&)> edit_context,
                                     bool gate_open)
    : world_(std::make_shared<shell::headless::HeadlessWorld>()) {
  reset_process_state();
  StartupRecorder::instance().reset(gate_open);
  install_startup_body(&StartupRecorder::body);
  auto context = real_context();
  if (edit_context) edit_context(context);
  auto app = shell::build_app(assemble_app_builder(), std::move(context),
                              std::make_unique<shell::headless::HeadlessBackend>(world_));
  if (!app) {
    ADD_FAILURE() << "build_app: " << app.error().message;
    return;
  }
  loop_ = std::make_unique<shell::headless::LoopThread>(std::move(app).value());
  // The tray icon marks the point the setup step has reached. Without it, the tests would run
  // against a half-built application.
  EXPECT_TRUE(world_->wait_until([&] { return !world_->trays().empty(); }))
      << "the setup step made no tray icon";
  settle();  // the rest of the setup step
}

LauncherUnderTest::~LauncherUnderTest() {
  // The gate is opened first, so bodies waiting in it can end. Otherwise wait_startup_idle would
  // time out.
  StartupRecorder::instance().open_gate();
  loop_.reset();
  // Detached start-up bodies must be out of the recorder before the next test resets it.
  EXPECT_TRUE(wait_startup_idle()) << "a start-up body did not end";
  reset_process_state();
}

bool LauncherUnderTest::wait_startup_idle() {
  return qv::testing::eventually([] { return !startup_thread_running(); }, kWait);
}

shell::headless::WindowRecord LauncherUnderTest::main_window() const {
  auto w = world_->window("main");
  EXPECT_TRUE(w.has_value()) << "no window \"main\"";
  return w.value_or(shell::headless::WindowRecord{});
}

std::string LauncherUnderTest::tray_id() const {
  const auto trays = world_->trays();
  return trays.empty() ? std::string() : trays.front().id;
}

std::optional<int> LauncherUnderTest::wait_for_exit() {
  return loop_->wait_for_exit(kWait);
}

void LauncherUnderTest::settle() {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  world_->post([done] { done->set_value(); });
  // ASSERT_EQ in a void function fails the test and returns if the marker task has not run within
  // kWait.
  ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
}

}  // namespace qv::launcher::testing
