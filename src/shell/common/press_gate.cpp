#include "shell/common/press_gate.h"

#include <algorithm>

namespace qv::shell {

void PressGate::key_down(std::uint32_t key, std::uint32_t time) {
  if (std::find(keys_down_.begin(), keys_down_.end(), key) != keys_down_.end()) return;
  const auto released = std::find_if(releases_.begin(), releases_.end(),
                                     [key](const Release& r) { return r.key == key; });
  // A signed distance, so that the clock's wrap does not matter.
  if (released != releases_.end() && static_cast<std::int32_t>(time - released->time) < 0) return;
  keys_down_.push_back(key);
  pressed_ = true;
}

void PressGate::key_up(std::uint32_t key, std::uint32_t time) {
  std::erase(keys_down_, key);
  const auto released = std::find_if(releases_.begin(), releases_.end(),
                                     [key](const Release& r) { return r.key == key; });
  if (released != releases_.end()) {
    released->time = time;
  } else {
    releases_.push_back({key, time});
  }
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
