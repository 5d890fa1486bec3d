/*
 * Makes sure one launcher runs per session: the first start claims the name and serves later
 * starts, whose argument lists go to a shared inbox. The inbox queues them until the setup step
 * hands over the application handle, then carries each one out at once by showing the main window
 * unless "--hidden" is among its arguments.
 */
#include "launcher/single_launcher.h"

#include <utility>
#include <variant>

#include "launcher/fatal.h"
#include "launcher/setup.h"
#include "launcher/tray_events.h"
#include "server/quitting.h"

namespace qv::launcher {

namespace {

// For the setup step, which the shell calls without state of ours. Only the main thread reads
// or writes it; the receiving thread holds the inbox itself.
std::weak_ptr<HandOverInbox>& this_process_inbox() {
  static std::weak_ptr<HandOverInbox> inbox;
  return inbox;
}

}  // namespace

void carry_out_hand_over(const shell::AppHandle& app, const std::vector<std::string>& args) {
  if (!has_hidden_argument(args)) reveal_main_window(app);
}

bool HandOverInbox::take(std::vector<std::string> args) {
  // During Quit a hand-over returns false, so the window is not revealed while the application
  // ends.
  if (server::QUITTING.load()) return false;
  std::lock_guard lock(mutex_);
  if (app_) {
    carry_out_hand_over(*app_, args);
  } else {
    waiting_.push_back(std::move(args));
  }
  return true;
}

void HandOverInbox::deliver_to(shell::AppHandle app) {
  std::lock_guard lock(mutex_);
  for (const auto& args : waiting_) carry_out_hand_over(app, args);
  waiting_.clear();
  // The handle is stored only after the queue is emptied, under the same lock, so queued starts
  // are carried out before any new one.
  app_ = std::move(app);
}

SingleLauncher claim_single_launcher(const std::vector<std::string>& args) {
  auto claim = platform::claim_or_hand_over(kSingleLauncherName, args, kHandOverPatience);
  if (!claim) {
    fatal_failure("cannot make sure that only one launcher runs: " +
                  platform::io_error_text(claim.error()));
  }
  if (std::holds_alternative<platform::HandedOver>(claim.value())) {
    // A start whose arguments reached the first launcher ends here, before it builds anything.
    exit_process(kHandedOverExitCode);
  }
  SingleLauncher first{std::get<platform::FirstInstance>(std::move(claim).value()),
                       std::make_shared<HandOverInbox>()};
  auto served = first.claim.serve([inbox = first.inbox](std::vector<std::string> given) {
    return inbox->take(std::move(given));
  });
  if (!served) {
    fatal_failure("cannot receive the command lines of later starts: " +
                  platform::io_error_text(served.error()));
  }
  this_process_inbox() = first.inbox;
  return first;
}

void deliver_hand_overs(const shell::AppHandle& app) {
  if (const auto inbox = this_process_inbox().lock()) inbox->deliver_to(app);
}

}  // namespace qv::launcher
