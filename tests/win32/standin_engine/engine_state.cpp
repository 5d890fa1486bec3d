/*
 * Implements the shared state's locking. AnswerBox is a queue guarded by a mutex, and take blocks
 * until an answer is there or the timeout passes. EngineState keeps only the first UI queue it is
 * given and ignores later ones.
 */
#include "engine_state.h"

namespace qv::standin {

void AnswerBox::put(std::string answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
  arrived_.notify_all();
}

std::optional<std::string> AnswerBox::take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, timeout, [&] { return !answers_.empty(); })) return std::nullopt;
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

EngineState& EngineState::instance() {
  static EngineState state;
  return state;
}

std::shared_ptr<UiQueue> EngineState::ui() const {
  std::lock_guard lock(mutex_);
  return ui_;
}

void EngineState::set_ui(std::shared_ptr<UiQueue> queue) {
  std::lock_guard lock(mutex_);
  if (!ui_) ui_ = std::move(queue);
}

}  // namespace qv::standin
