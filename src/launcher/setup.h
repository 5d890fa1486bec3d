#pragma once
// The one-time setup step, called by the shell on the event-loop thread once window "main"
// exists: tray icon and menu, the hidden-start flag, the folders, the versioned title, and the
// start-up thread, started last.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app.h"

namespace qv::launcher {

Result<void> setup_app(shell::App& app);

// True when an argument, the program name included, is exactly "--hidden".
bool has_hidden_argument(const std::vector<std::string>& args);

// "Quorvantelios — GST Billing (v<version>)".
std::string main_window_title(std::string_view version);

// The resolved folder, or the fallbacks: "." for the resources, "<resources>/logs" for logs.
std::filesystem::path resource_dir_or_fallback(Result<std::filesystem::path> resolved);
std::filesystem::path log_dir_or_fallback(Result<std::filesystem::path> resolved,
                                          const std::filesystem::path& resource_dir);

}  // namespace qv::launcher
