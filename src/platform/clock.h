#pragma once
// The monotonic clock and sleeping. The standard library's steady clock is monotonic on every
// platform the launcher runs on.

#include <chrono>

namespace qv::platform {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

inline Instant monotonic_now() {
  return MonotonicClock::now();
}

// `at` plus `duration`; throws std::overflow_error "overflow when adding duration to instant"
// when the sum cannot be represented (a negative duration is taken as zero).
Instant add_duration(Instant at, std::chrono::nanoseconds duration);

// Blocks the calling thread for at least `duration`.
void sleep_for(std::chrono::nanoseconds duration);

}  // namespace qv::platform
