#pragma once
// The run step: assemble the shell's builder, build the application context on a thread of its
// own, build the shell and hand the main thread to its event loop. The process ends inside the
// loop; every failure before it ends it with exit code 101.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "config/app_context.h"
#include "launcher/single_launcher.h"
#include "launcher/startup_launch.h"
#include "shell/app.h"
#include "shell/backend.h"

namespace qv::launcher {

inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "gen-app-context";
inline constexpr std::string_view kContextFailedLine =
    "the generated application context failed during its creation\n";

// What the run step builds on. Production uses the real context and the platform's backend;
// a test binary hands in its own to inject failures or to run on the headless backend.
// (entry.h holds the production ones.)
struct RunSeams {
  shell::context::AppContext (*build_context)(shell::assets::AssetTable assets) = nullptr;
  Result<std::unique_ptr<shell::Backend>> (*make_backend)() = nullptr;
  StartupBody startup_body = nullptr;
};
// The builder with the launcher's additions to the shell's defaults: the "autostart" plugin
// with the one argument "--hidden", the setup step, the window-event handler and the page-load
// handler that makes "Try again" start the server again, and "Quit" as the answer to an end
// that the session or the system asks for.
shell::AppBuilder assemble_app_builder();

// `first`, the claim of the one launcher of the session, is kept for the life of the process.
[[noreturn]] void run_with(const RunSeams& seams,
                           std::optional<SingleLauncher> first = std::nullopt);

}  // namespace qv::launcher
