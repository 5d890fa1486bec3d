#pragma once
// SERVER_PROCESS: the process-wide slot of the running server child. Written by the launch
// after a successful start (a child already there is released, not killed); emptied and killed
// by the window-destroyed handler. Neither user takes another lock while holding this one.

#include <chrono>
#include <optional>

#include "platform/process.h"
#include "server/poison_mutex.h"

namespace qv::server {

// How long a server asked to end (Quit, a destroyed window, "Try again", the port clean-up) has
// to finish its writes before its end is forced.
inline constexpr std::chrono::milliseconds kServerStopGrace{5000};

// Not constinit: MinGW's thread library gives std::mutex no constant initialiser. Nothing uses the
// slot before main, so the order of static initialisation does not matter.
inline PoisonMutex<std::optional<platform::ChildProcess>> SERVER_PROCESS;

}  // namespace qv::server
