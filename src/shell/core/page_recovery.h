#pragma once
// What one window shows, as far as bringing it back after its web engine's process ended needs:
// the address of the last page whose load finished, and a document the application wrote over
// its own page (the start-up's error page). From that it plans the recovery, and it stops a
// page that takes the engine down at once from doing so for ever.
//
// Threads: the loop thread only. Pure bookkeeping: the caller carries out the plans.

#include <chrono>
#include <optional>
#include <string>

namespace qv::shell::core {

class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  // An end of the engine's process this soon after the last recovery's page finished loading
  // (or before it did) counts as "again at once".
  static constexpr std::chrono::seconds kQuickRepeat{15};

  // The window's first page (its start page) is `start_url`.
  explicit PageRecovery(std::string start_url);

  // The application wrote `script`'s document over the page shown now.
  void page_written(std::string script);

  // What the window does when a main-frame load has finished.
  struct AfterLoad {
    bool restored = false;             // this load brought the page back after an end
    std::optional<std::string> write;  // write this over the page now (written again)
    std::optional<std::string> load;   // load this address now (back from the failure page)
  };
  AfterLoad load_finished(std::string url, bool own_origin, Clock::time_point now);

  // The engine's process ended. Nothing when the window is to be left as it is (the failure
  // page itself went down at once); else the address to load and what to write over it once it
  // has loaded. `failure_page` is the script of the page that says the engine keeps failing.
  struct Plan {
    std::string url;
    std::optional<std::string> write_after_load;
    bool gave_up = false;  // the failure page instead of the page the window showed
  };
  std::optional<Plan> engine_ended(Clock::time_point now, const std::string& failure_page);

 private:
  std::string start_url_;
  std::string shown_url_;
  bool shown_own_ = true;
  std::optional<std::string> written_;
  bool first_load_seen_ = false;

  bool recovering_ = false;  // a recovery's load is under way
  std::optional<std::string> write_after_load_;
  std::optional<Clock::time_point> settled_;  // the last recovery's page finished loading
  bool gave_up_ = false;                      // the failure page is what the window shows
  std::optional<std::string> return_to_;      // the server's page the failure page stands for
};

}  // namespace qv::shell::core
