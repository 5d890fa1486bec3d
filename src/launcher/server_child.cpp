/*
 * Tracks server stops in progress with a mutex-guarded counter: taking a child out of the slot
 * counts one up, finishing its stop counts one down, and waiters wake when the count reaches zero.
 */
#include "launcher/server_child.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "server/server_process.h"

namespace qv::launcher {
namespace {

struct StopsInProgress {
  std::mutex mutex;
  std::condition_variable none_left;
  int count = 0;
};

StopsInProgress& stops() {
  static StopsInProgress in_progress;
  return in_progress;
}

void count_stop(int change) {
  auto& s = stops();
  std::lock_guard lock(s.mutex);
  s.count += change;
  if (s.count == 0) s.none_left.notify_all();
}

}  // namespace

std::optional<ServerStop> ServerStop::take() {
  auto slot = server::SERVER_PROCESS.lock();
  if (slot.poisoned()) return std::nullopt;
  if (!slot->has_value()) return std::nullopt;
  // The count rises in this constructor while the slot's lock is still held, so a waiter cannot
  // see zero between the take and the stop.
  ServerStop stop(std::move(**slot));
  slot->reset();
  return stop;
}

ServerStop::ServerStop(platform::ChildProcess child) : child_(std::move(child)) {
  count_stop(+1);
}

ServerStop::ServerStop(ServerStop&& other) noexcept : child_(std::move(other.child_)) {
  // The moved-from object is emptied, so its destructor neither stops the child again nor counts
  // down.
  other.child_.reset();
}

ServerStop::~ServerStop() {
  run();
}

void ServerStop::run() {
  if (!child_) return;
  // Failures are not reported: a child that already ended is what a stop wants anyway.
  (void)platform::stop_process(*child_, server::kServerStopGrace);
  child_.reset();
  count_stop(-1);
}

void wait_for_server_stops() {
  auto& s = stops();
  std::unique_lock lock(s.mutex);
  s.none_left.wait(lock, [&] { return s.count == 0; });
}

void end_server_child() {
  if (auto stop = ServerStop::take()) stop->run();
  wait_for_server_stops();
}

}  // namespace qv::launcher
