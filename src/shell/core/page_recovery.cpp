#include "shell/core/page_recovery.h"

#include <utility>

namespace qv::shell::core {

PageRecovery::PageRecovery(std::string start_url)
    : start_url_(start_url), shown_url_(std::move(start_url)) {}

void PageRecovery::page_written(std::string script) {
  written_ = std::move(script);
}

PageRecovery::AfterLoad PageRecovery::load_finished(std::string url, bool own_origin,
                                                    Clock::time_point now) {
  AfterLoad after;
  shown_url_ = std::move(url);
  shown_own_ = own_origin;
  if (recovering_) {
    recovering_ = false;
    settled_ = now;
    after.restored = true;
    written_ = std::exchange(write_after_load_, std::nullopt);
    if (own_origin) after.write = written_;
    return after;
  }
  // The backends hold a script back until the window's first load has finished, so a page
  // written before then is written over that first page.
  if (std::exchange(first_load_seen_, true)) written_.reset();
  if (gave_up_) {
    // The user's "Try again" on the failure page: a fresh start for the repeat rule, and the
    // server's page it stood for comes back.
    gave_up_ = false;
    settled_.reset();
    if (own_origin) after.load = std::exchange(return_to_, std::nullopt);
    return_to_.reset();
  }
  return after;
}

std::optional<PageRecovery::Plan> PageRecovery::engine_ended(Clock::time_point now,
                                                             const std::string& failure_page) {
  const bool again_at_once = recovering_ || (settled_ && now - *settled_ < kQuickRepeat);
  if (again_at_once && gave_up_) return std::nullopt;
  Plan plan;
  if (again_at_once) {
    // Loading the same page again would only take the engine down once more.
    plan.url = start_url_;
    if (!failure_page.empty()) plan.write_after_load = failure_page;
    plan.gave_up = true;
    gave_up_ = true;
    // While recovering, the page that failed is the one the recovery loads.
    if (!shown_own_) return_to_ = shown_url_;
  } else {
    // The failure page, brought back, still stands for the page it replaced.
    plan.url = shown_url_.empty() ? start_url_ : shown_url_;
    if (shown_own_) plan.write_after_load = written_;
  }
  recovering_ = true;
  write_after_load_ = plan.write_after_load;
  return plan;
}

}  // namespace qv::shell::core
