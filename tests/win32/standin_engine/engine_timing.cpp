/*
 * Holds the delays and controller failures that tests can change, all behind one mutex. The values
 * come from environment variables when the singleton is first used. parse_failure_setting serves
 * both that seeding and the fail_controllers command. post_after delays work onto a UI queue.
 */
#include "engine_timing.h"

#include <cstdlib>
#include <thread>
#include <utility>

namespace qv::standin {
namespace {

// Unset or empty gives no delay, and text that strtoll cannot read also gives 0.
std::chrono::milliseconds milliseconds_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(std::strtoll(text, nullptr, 10));
}

}  // namespace

std::optional<FailureSetting> parse_failure_setting(const std::string& text) {
  FailureSetting out;
  const std::size_t colon = text.find(':');
  // The text before the colon is the count, or all of the text when there is no colon. So
  // "always:0x80004005" gives -1 with that code, and "3" gives 3 with the default code.
  const std::string count = text.substr(0, colon);
  if (count == "always") {
    out.count = -1;
  } else if (!count.empty() && count.find_first_not_of("0123456789") == std::string::npos) {
    out.count = std::atoi(count.c_str());
  } else {
    return std::nullopt;
  }
  if (colon != std::string::npos) {
    const std::string code = text.substr(colon + 1);
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex or octal with a leading 0. Any trailing character rejects the
    // whole setting.
    const unsigned long value = std::strtoul(code.c_str(), &end, 0);
    if (code.empty() || *end != '\0') return std::nullopt;
    out.code = static_cast<HRESULT>(value);
  }
  return out;
}

EngineTiming& EngineTiming::instance() {
  static EngineTiming timing;
  return timing;
}

EngineTiming::EngineTiming()
    : script_completion_delay_(
          milliseconds_from_environment("QV_STANDIN_SCRIPT_COMPLETION_DELAY_MS")),
      controller_delay_(milliseconds_from_environment("QV_STANDIN_CONTROLLER_DELAY_MS")) {
  // A malformed variable is ignored, leaving no failures.
  if (const char* text = std::getenv("QV_STANDIN_CONTROLLER_FAILURES"); text && *text) {
    if (auto setting = parse_failure_setting(text)) {
      controller_failures_ = setting->count;
      controller_failure_code_ = setting->code;
    }
  }
}

std::chrono::milliseconds EngineTiming::script_completion_delay() const {
  std::lock_guard lock(mutex_);
  return script_completion_delay_;
}

void EngineTiming::set_script_completion_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  script_completion_delay_ = delay;
}

std::chrono::milliseconds EngineTiming::controller_delay() const {
  std::lock_guard lock(mutex_);
  return controller_delay_;
}

void EngineTiming::set_controller_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  controller_delay_ = delay;
}

std::optional<HRESULT> EngineTiming::take_controller_failure() {
  std::lock_guard lock(mutex_);
  // A negative count means always and is never counted down. A count of 2 yields the code twice,
  // then nullopt.
  if (controller_failures_ == 0) return std::nullopt;
  if (controller_failures_ > 0) --controller_failures_;
  return controller_failure_code_;
}

void EngineTiming::set_controller_failures(int count, HRESULT code) {
  std::lock_guard lock(mutex_);
  controller_failures_ = count;
  controller_failure_code_ = code;
}

void post_after(const std::shared_ptr<UiQueue>& queue, std::chrono::milliseconds delay,
                std::function<void()> task) {
  // With no delay, the task is posted straight from the caller's thread.
  if (delay.count() <= 0) {
    queue->post(std::move(task));
    return;
  }
  // The task is only carried here: it is run, and let go, on the queue's thread.
  std::thread([queue, delay, task = std::move(task)]() mutable {
    std::this_thread::sleep_for(delay);
    queue->post(std::move(task));
  }).detach();
}

}  // namespace qv::standin
