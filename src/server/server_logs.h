#pragma once
// The server's two log files: their names, the one earlier generation kept at each start, and
// the last lines of the error log for the error page.

#include <cstddef>
#include <filesystem>
#include <string>

namespace qv::server {

inline constexpr const char* kStdoutLogName = "server-stdout.log";
inline constexpr const char* kStderrLogName = "server-stderr.log";
inline constexpr const char* kPreviousStdoutLogName = "server-stdout.previous.log";
inline constexpr const char* kPreviousStderrLogName = "server-stderr.previous.log";

// Renames the two logs of the start before to their ".previous" names, replacing the older
// ones, so that emptying the logs for this start keeps the record of why the last server ended.
// A log that is not there leaves its earlier generation alone; a rename that fails is left to
// the opening of the logs, which then reports the folder's fault.
void keep_previous_logs(const std::filesystem::path& log_dir);

inline constexpr std::size_t kStderrTailLines = 12;
inline constexpr std::size_t kStderrTailBytes = 4096;

// The last `max_lines` lines of the file, without the line feeds at its end, from at most its
// last `max_bytes` bytes (a cut line is left out); invalid UTF-8 becomes U+FFFD. Empty when the
// file cannot be read or holds only blank lines.
std::string last_lines(const std::filesystem::path& file, std::size_t max_lines,
                       std::size_t max_bytes);

}  // namespace qv::server
