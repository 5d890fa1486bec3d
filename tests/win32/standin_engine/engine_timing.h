#pragma once
// How long the stand-in takes over the steps the engine documents as asynchronous, and which of
// them fail: what a test sets to see the host cope with a slow or failing runtime. Each comes
// from the environment at the first use (so a test can set it before the host starts) and can
// be changed later over the control channel.
//
//   QV_STANDIN_SCRIPT_COMPLETION_DELAY_MS  an added document script is ready (and its completion
//                                          handler runs) this long after it was added
//   QV_STANDIN_CONTROLLER_DELAY_MS         a controller's creation completes this long after
//                                          it was asked for
//   QV_STANDIN_CONTROLLER_FAILURES         "<count>[:<hresult>]" or "always[:<hresult>]": the
//                                          next controller creations fail with that code
//                                          (default 0x8007139F, as seen in the field)

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/win/windows_api.h"
#include "ui_queue.h"

namespace qv::standin {

class EngineTiming {
 public:
  static EngineTiming& instance();

  std::chrono::milliseconds script_completion_delay() const;
  void set_script_completion_delay(std::chrono::milliseconds delay);
  std::chrono::milliseconds controller_delay() const;
  void set_controller_delay(std::chrono::milliseconds delay);

  // The failure the next controller creation has, if it has one (counts it).
  std::optional<HRESULT> take_controller_failure();
  // `count` < 0: every later creation fails.
  void set_controller_failures(int count, HRESULT code);

 private:
  EngineTiming();
  mutable std::mutex mutex_;
  std::chrono::milliseconds script_completion_delay_{0};
  std::chrono::milliseconds controller_delay_{0};
  int controller_failures_ = 0;
  HRESULT controller_failure_code_ = HRESULT(0x8007139F);
};

// "<count|always>[:<hresult>]" as the failures setting takes it; nullopt when malformed.
struct FailureSetting {
  int count = 0;  // < 0: always
  HRESULT code = HRESULT(0x8007139F);
};
std::optional<FailureSetting> parse_failure_setting(const std::string& text);

// Runs `task` on `queue`'s thread after `delay` (at once, from the loop, for none).
void post_after(const std::shared_ptr<UiQueue>& queue, std::chrono::milliseconds delay,
                std::function<void()> task);

}  // namespace qv::standin
