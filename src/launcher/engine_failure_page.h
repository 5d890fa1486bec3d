#pragma once
// The page the window shows when its web engine's process fails again right after it was
// brought back: the error page's look, saying what happened; its "Try again" loads the start
// page, and the shell then brings back the page that had failed.

#include <string>

#include "shell/app.h"

namespace qv::launcher {

// The script that writes that page over the start page.
std::string engine_failure_page_script(const shell::App& app);

}  // namespace qv::launcher
