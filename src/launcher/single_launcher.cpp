#include "launcher/single_launcher.h"

#include <utility>
#include <variant>

#include "launcher/fatal.h"
#include "launcher/setup.h"
#include "launcher/tray_events.h"
#include "server/quitting.h"

namespace qv::launcher {

platform::FirstInstance claim_single_launcher(const std::vector<std::string>& args) {
  auto claim = platform::claim_or_hand_over(kSingleLauncherName, args, kHandOverPatience);
  if (!claim) {
    fatal_failure("cannot make sure that only one launcher runs: " +
                  platform::io_error_text(claim.error()));
  }
  if (std::holds_alternative<platform::HandedOver>(claim.value())) {
    exit_process(kHandedOverExitCode);
  }
  return std::get<platform::FirstInstance>(std::move(claim).value());
}

bool take_hand_over(const shell::AppHandle& app, const std::vector<std::string>& args) {
  if (server::QUITTING.load()) return false;
  if (!has_hidden_argument(args)) reveal_main_window(app);  // posted to the event loop
  return true;
}

void serve_hand_overs(platform::FirstInstance& first, shell::AppHandle app) {
  auto served = first.serve(
      [app = std::move(app)](std::vector<std::string> args) { return take_hand_over(app, args); });
  if (!served) {
    fatal_failure("cannot receive the command lines of later starts: " +
                  platform::io_error_text(served.error()));
  }
}

}  // namespace qv::launcher
