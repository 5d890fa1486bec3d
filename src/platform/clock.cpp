/*
 * Adds a duration to a monotonic instant with an overflow check, and wraps the standard library's
 * sleep.
 */
#include "platform/clock.h"

#include <limits>
#include <stdexcept>
#include <thread>

namespace qv::platform {

Instant add_duration(Instant at, std::chrono::nanoseconds duration) {
  using Rep = Instant::duration::rep;
  if (duration.count() <= 0) return at;
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
  const auto add = std::chrono::duration_cast<Instant::duration>(duration);
  // Only a positive offset from the clock's epoch can push the sum past the largest tick count,
  // because add is positive by this point.
  if (since.count() > 0 && add.count() > std::numeric_limits<Rep>::max() - since.count()) {
    throw std::overflow_error("overflow when adding duration to instant");
  }
  return at + add;
}

void sleep_for(std::chrono::nanoseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace qv::platform
