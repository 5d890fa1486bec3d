#include "shell/common/press_gate.h"

#include <algorithm>

namespace qv::shell {

void PressGate::key_down(std::uint32_t key) {
  if (std::find(keys_down_.begin(), keys_down_.end(), key) != keys_down_.end()) return;
  keys_down_.push_back(key);
  pressed_ = true;
}

void PressGate::key_up(std::uint32_t key) {
  std::erase(keys_down_, key);
}

void PressGate::button_down() {
  pressed_ = true;
}

void PressGate::focus_lost() {
  keys_down_.clear();
}

bool PressGate::take(Clock::time_point now) {
  if (!pressed_) return false;
  pressed_ = false;
  return within_rate(now);
}

bool PressGate::take_engine_gesture(Clock::time_point now) {
  return within_rate(now);
}

bool PressGate::within_rate(Clock::time_point now) {
  if (taken_ == kMostPerSecond) {
    if (now - recent_.front() < std::chrono::seconds(1)) return false;
    std::rotate(recent_.begin(), recent_.begin() + 1, recent_.end());
    --taken_;
  }
  recent_[taken_++] = now;
  return true;
}

}  // namespace qv::shell
