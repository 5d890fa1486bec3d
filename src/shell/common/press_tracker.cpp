#include "shell/common/press_tracker.h"

#include <algorithm>
#include <utility>

namespace qv::shell {

void PressTracker::key_down(std::uint32_t key, std::uint32_t time) {
  if (std::find(keys_down_.begin(), keys_down_.end(), key) != keys_down_.end()) return;
  const auto released = std::find_if(releases_.begin(), releases_.end(),
                                     [key](const Release& r) { return r.key == key; });
  // A signed distance, so that the clock's wrap does not matter.
  if (released != releases_.end() && static_cast<std::int32_t>(time - released->time) <= 0) return;
  keys_down_.push_back(key);
  pressed_ = true;
}

void PressTracker::key_up(std::uint32_t key, std::uint32_t time) {
  const auto released = std::find_if(releases_.begin(), releases_.end(),
                                     [key](const Release& r) { return r.key == key; });
  // The same release handed round again, maybe while the key is down once more: its repeats
  // must stay repeats.
  if (released != releases_.end() && released->time == time) return;
  std::erase(keys_down_, key);
  if (released != releases_.end()) {
    released->time = time;
  } else {
    releases_.push_back({key, time});
  }
}

void PressTracker::button_down() {
  pressed_ = true;
}

void PressTracker::focus_lost() {
  keys_down_.clear();
}

bool PressTracker::take() {
  return std::exchange(pressed_, false);
}

}  // namespace qv::shell
