#pragma once
// Waits on a condition with a deadline instead of sleeping a fixed time.

#include <chrono>
#include <thread>

namespace qv::testing {

// True as soon as `condition` holds; false when `limit` passes first (checked once more then).
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace qv::testing
