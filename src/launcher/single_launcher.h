#pragma once
// One launcher per user session. A second start hands its command line to the first, which shows
// and focuses window "main" unless that command line holds "--hidden", and ends with 0 before it
// builds anything or touches a server.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/identity.h"
#include "platform/single_instance.h"
#include "shell/app.h"

namespace qv::launcher {

// The claim's name: the application identifier, so that it is the same for every copy installed.
inline constexpr std::string_view kSingleLauncherName = config::kIdentifier;
// How long a second start waits for a first one that is ending (or too busy to answer).
inline constexpr std::chrono::milliseconds kHandOverPatience{10000};
inline constexpr int kHandedOverExitCode = 0;

// What the first launcher does with a later start's command line. Command lines that come
// before the application is built wait here and are carried out, in order, once it is.
class HandOverInbox {
 public:
  // False once "Quit" has begun, so that the later start waits and then runs as the first.
  bool take(std::vector<std::string> args);
  // From now on hand-overs go to `app`; those that waited are carried out first.
  void deliver_to(shell::AppHandle app);

 private:
  std::mutex mutex_;
  std::optional<shell::AppHandle> app_;
  std::vector<std::vector<std::string>> waiting_;
};

// Shows and focuses window "main" (posted to the event loop) unless `args` holds "--hidden".
void carry_out_hand_over(const shell::AppHandle& app, const std::vector<std::string>& args);

// The first start's claim and the inbox it fills, both kept for the life of the process.
struct SingleLauncher {
  platform::FirstInstance claim;
  std::shared_ptr<HandOverInbox> inbox;
};

// Claims the session, or hands `args` over to the launcher that holds it and ends the process
// with 0. A claim that can be neither taken nor handed over is a fatal failure: running beside
// the first launcher would end its server. The first takes hand-overs from here on; they wait
// in its inbox until the setup step calls deliver_hand_overs.
SingleLauncher claim_single_launcher(const std::vector<std::string>& args);

// Called by the setup step, once window "main" exists: the inbox of this process's claim (if it
// made one) delivers to `app` from now on.
void deliver_hand_overs(const shell::AppHandle& app);

}  // namespace qv::launcher
