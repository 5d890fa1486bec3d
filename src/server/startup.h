#pragma once
// The start-up thread's body: launch the server, wait for its port, then put the server's page
// or the error page into window "main" and, unless started hidden, show and focus it. It touches
// the window only through the shell's posted requests and ignores their results.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "server/launch_error.h"
#include "server/readiness.h"
#include "server/server_port.h"
#include "shell/app.h"

namespace qv::server {

// What the setup step hands to the start-up thread, which owns it from then on.
struct StartupArgs {
  shell::AppHandle app;
  std::filesystem::path resource_dir;
  std::filesystem::path log_dir;
  std::string app_version;
  bool started_hidden = false;
};

// The port and the readiness limit of one start-up; tests use a free port and a short limit.
struct StartupSettings {
  std::uint16_t port = SERVER_PORT;
  std::chrono::nanoseconds ready_timeout = kServerReadyTimeout;
};

// What the start-up put into the window; the launcher's "Try again" acts only after an error page.
enum class StartupOutcome { ServerPagePosted, ErrorPagePosted, NoWindow };

// Runs on a thread of its own. A poisoned SERVER_PROCESS lock (a broken invariant) ends the
// thread by ServerSlotPoisoned before anything is posted.
StartupOutcome start_server_and_load_ui(StartupArgs args);
// The same on another port and readiness limit.
StartupOutcome start_server_and_load_ui_with(StartupArgs args, const StartupSettings& settings);

// The script for the window after the start-up's outcome: the navigation to the server on
// `port`, or the error page.
std::string page_script(const Result<void, LaunchError>& outcome, std::uint16_t port,
                        const std::filesystem::path& log_dir, const std::string& app_version);

}  // namespace qv::server
