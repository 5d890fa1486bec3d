#pragma once
// The server's page in window "main" after a start-up has navigated there. Its first load gets
// the readiness wait's limit to commit: a server that accepts connections and never answers
// would otherwise leave the start page's spinner up for good. A load of the server's address
// that fails once our server child has ended brings the error page of a stopped server instead
// of the engine's bare connection error. Either page is written into the start page, loaded
// anew, so that its "Try again" (a reload of the start page) starts the server again; nothing
// here starts a server by itself.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/app.h"

namespace qv::launcher {

// A new start-up's watch of its first load; an earlier one ends. Returns the watch's number.
// Called before the start-up thread starts.
std::uint64_t arm_first_load_watch();

// On the start-up thread once its navigation to the server is posted: waits until that load
// commits, until it fails with the server ended, until a newer watch is armed, or until the
// limit passes; in the last case window "main" gets the "didn't respond" error page.
void watch_first_load(std::uint64_t watch, const shell::AppHandle& app,
                      const std::filesystem::path& log_dir, const std::string& app_version);
// A start-up that posted no navigation ends its watch.
void end_first_load_watch(std::uint64_t watch);

// The commits and failures of window "main"'s loads (the start page's commits included).
// Event-loop thread.
void handle_server_page_load(const shell::WebviewWindow& window, const shell::PageLoadEvent& event);

// On a finished load of the start page whose document committed: writes the error page that
// waits for it, if one does, and returns true. Event-loop thread.
bool write_waiting_error_page(const shell::WebviewWindow& window);

// For tests: the limit of the first load (the readiness wait's 30 s by default).
void set_first_load_limit(std::chrono::milliseconds limit);
// For tests that run several applications in one process: every watch ends, nothing waits.
void forget_server_page();

}  // namespace qv::launcher
