#pragma once
// Ties handing an address to the desktop to the user's presses: each press (see
// press_tracker.h) lets one address through. Whatever the presses, no more than kMostPerSecond
// go through in any one second, so that no page can turn a burst of input into a flood of
// programs.
//
// Threads: one (the backend's loop thread).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "shell/common/press_tracker.h"

namespace qv::shell {

class PressGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMostPerSecond = 3;

  // What the view's input tells, as PressTracker takes it.
  PressTracker& presses() { return presses_; }
  void key_down(std::uint32_t key, std::uint32_t time) { presses_.key_down(key, time); }
  void key_up(std::uint32_t key, std::uint32_t time) { presses_.key_up(key, time); }
  void button_down() { presses_.button_down(); }
  void focus_lost() { presses_.focus_lost(); }

  // True once per press since the last call that used one, while the rate allows. A press is
  // used up by the call that finds it, also when the rate refuses.
  bool take(Clock::time_point now);
  // For a backend that cannot see the input: the engine's word that one request came from the
  // user stands for a press; only the rate applies.
  bool take_engine_gesture(Clock::time_point now);

 private:
  bool within_rate(Clock::time_point now);

  PressTracker presses_;
  // When the last kMostPerSecond went through, oldest first; empty slots are "long ago".
  std::array<Clock::time_point, kMostPerSecond> recent_{};
  std::size_t taken_ = 0;
};

}  // namespace qv::shell
