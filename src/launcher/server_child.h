#pragma once
// Ending the server child that the launch stored in SERVER_PROCESS: asked first (SIGTERM on
// POSIX), then forced after kServerStopGrace. A stop may run off the loop thread; the
// launcher's end waits for every stop in progress, since ending the process would force the
// server's end half-way.

#include <optional>

#include "platform/process.h"

namespace qv::launcher {

// A server child taken out of SERVER_PROCESS to be stopped. Counted as a stop in progress from
// the taking until its stop has finished.
class ServerStop {
 public:
  // Takes the child out under the slot's lock. Nothing when the slot is empty, or poisoned (a
  // holder failed half-way, so the slot is left alone).
  static std::optional<ServerStop> take();
  ServerStop(ServerStop&& other) noexcept;
  ServerStop& operator=(ServerStop&&) = delete;
  ServerStop(const ServerStop&) = delete;
  ServerStop& operator=(const ServerStop&) = delete;
  // Stops the child if run() has not.
  ~ServerStop();

  // Stops the child and waits for its end (at most twice kServerStopGrace); any thread.
  void run();

 private:
  explicit ServerStop(platform::ChildProcess child);
  std::optional<platform::ChildProcess> child_;
};

// Waits until no stop is in progress.
void wait_for_server_stops();

// Takes the child and stops it on the calling thread, then waits for the other stops in
// progress.
void end_server_child();

}  // namespace qv::launcher
