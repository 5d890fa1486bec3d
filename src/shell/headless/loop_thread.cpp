/*
 * Runs a built app's loop on its own thread, with a promise carrying the exit code out to tests.
 */
#include "shell/headless/headless_backend.h"

namespace qv::shell::headless {

LoopThread::LoopThread(std::unique_ptr<BuiltApp> app)
    : handle_(get_app_handle(*app)), result_(done_.get_future().share()) {
  thread_ = std::thread([this, app = std::move(app)]() mutable {
    done_.set_value(run_app_returning(std::move(app)));
  });
}

LoopThread::~LoopThread() {
  if (result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    // join below blocks until the loop returns, which this exit_app brings about.
    exit_app(handle_, 134);  // a test that failed half-way must not leave the loop running
  }
  thread_.join();
}

std::optional<int> LoopThread::wait_for_exit(std::chrono::milliseconds timeout) {
  if (result_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  // result_ is a shared_future, so the code can be read more than once.
  return result_.get();
}

}  // namespace qv::shell::headless
