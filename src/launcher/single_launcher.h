#pragma once
// One launcher per user session. A second start hands its command line to the first, which shows
// and focuses window "main" unless that command line holds "--hidden", and ends with 0 before it
// builds anything or touches a server.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "config/identity.h"
#include "platform/single_instance.h"
#include "shell/app.h"

namespace qv::launcher {

// The claim's name: the application identifier, so that it is the same for every copy installed.
inline constexpr std::string_view kSingleLauncherName = config::kIdentifier;
// How long a second start waits for a first one that is still starting or ending.
inline constexpr std::chrono::milliseconds kHandOverPatience{10000};
inline constexpr int kHandedOverExitCode = 0;

// The first start's claim, to be kept for the life of the process; a second start ends here
// with 0 once the first took its command line. A claim that can be neither taken nor handed
// over is a fatal failure: running beside the first launcher would end its server.
platform::FirstInstance claim_single_launcher(const std::vector<std::string>& args);

// What the first launcher does with a later start's command line; false once "Quit" has begun,
// so that the later start waits and then runs as the first.
bool take_hand_over(const shell::AppHandle& app, const std::vector<std::string>& args);

// Lets the first launcher take hand-overs from now on; a failure to start receiving is fatal.
void serve_hand_overs(platform::FirstInstance& first, shell::AppHandle app);

}  // namespace qv::launcher
