#pragma once
// Shared pieces of the shell's tests: the real application context and a record of what the
// handlers saw. Handlers are plain functions, so what they see goes to this process-wide record;
// each test starts from a cleared one (every test runs in a process of its own under ctest).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "shell/app.h"
#include "shell/headless/headless_backend.h"
#include "support/real_context.h"

namespace qv::shell::test {

using qv::testing::real_context;

class Record {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline Record& record() {
  static Record r;
  return r;
}

inline std::shared_ptr<headless::HeadlessWorld>& current_world_slot() {
  static std::shared_ptr<headless::HeadlessWorld> world;
  return world;
}
// For setup steps and handlers (plain functions) that need to look at the world.
inline void set_current_world(std::shared_ptr<headless::HeadlessWorld> w) {
  current_world_slot() = std::move(w);
}
inline std::shared_ptr<headless::HeadlessWorld> current_world() {
  return current_world_slot();
}

// Waits until everything posted to the loop so far has been carried out.
inline bool drain(headless::HeadlessWorld& world) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  world.post([done] { *done = true; });
  return world.wait_until([&] { return done->load(); });
}

// A built application on the headless backend.
struct HeadlessApp {
  std::shared_ptr<headless::HeadlessWorld> world;
  std::unique_ptr<BuiltApp> app;

  explicit HeadlessApp(AppBuilder builder, shell::context::AppContext context = real_context(),
                       headless::HeadlessWorld::Options options = {})
      : world(std::make_shared<headless::HeadlessWorld>(std::move(options))) {
    auto built = build_app(std::move(builder), std::move(context),
                           std::make_unique<headless::HeadlessBackend>(world));
    EXPECT_TRUE(built.ok());
    if (built.ok()) app = std::move(built).value();
  }
};

// A built application whose loop runs on a thread of its own; ended with the object.
struct RunningApp {
  std::shared_ptr<headless::HeadlessWorld> world;
  headless::LoopThread loop;
};

inline RunningApp run_on_loop_thread(AppBuilder builder,
                                     shell::context::AppContext context = real_context()) {
  HeadlessApp built(std::move(builder), std::move(context));
  return RunningApp{built.world, headless::LoopThread(std::move(built.app))};
}

// Waits until the start-up has made window "main".
inline bool main_window_made(headless::HeadlessWorld& world) {
  return world.wait_until([&] { return world.window("main").has_value(); });
}

}  // namespace qv::shell::test
