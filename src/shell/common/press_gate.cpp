/*
 * Combines a press tracker with a sliding one-second limit, held as the times of the last
 * kMostPerSecond grants.
 */
#include "shell/common/press_gate.h"

#include <algorithm>

namespace qv::shell {

bool PressGate::take(Clock::time_point now) {
  // With no press, short-circuiting leaves the rate window untouched.
  return presses_.take() && within_rate(now);
}

bool PressGate::take_engine_gesture(Clock::time_point now) {
  return within_rate(now);
}

bool PressGate::within_rate(Clock::time_point now) {
  if (taken_ == kMostPerSecond) {
    // When the window is full, requests are refused until the oldest grant is a second old, then
    // that time is shifted out.
    if (now - recent_.front() < std::chrono::seconds(1)) return false;
    std::rotate(recent_.begin(), recent_.begin() + 1, recent_.end());
    --taken_;
  }
  recent_[taken_++] = now;
  return true;
}

}  // namespace qv::shell
