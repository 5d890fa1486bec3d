#pragma once

#include <atomic>

namespace qv::server {

// Set by the tray's "quit" just before the exit request; lets a close request of the window
// through. False at start.
inline constinit std::atomic<bool> QUITTING{false};

}  // namespace qv::server
