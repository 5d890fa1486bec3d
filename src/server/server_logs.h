#pragma once
// The server's two log files: their names, the one earlier generation kept at each start, and
// what the error page shows of the error log.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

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

// How far back from the end of the error log the line that says what failed is looked for.
inline constexpr std::size_t kStderrSearchBytes = 16384;
// Stands between that line and the tail when lines lie between them.
inline constexpr std::string_view kSkippedLinesMark = "\xE2\x80\xA6";

// Whether a line reads like the one that says what failed: a word "error:" or one ending in
// "Error:" ("Error:", "TypeError:", "SqliteError:").
bool looks_like_error_line(std::string_view line);

// What the error page shows of a text that a server wrote to its error log: its last
// `max_lines` lines within the last `max_bytes` bytes; when the first line that looks like an
// error lies before them, that line first (then kSkippedLinesMark if lines lie between). A stack
// trace's last lines leave out the line that says what failed.
std::string stderr_excerpt_of(std::string_view text, std::size_t max_lines, std::size_t max_bytes);

// stderr_excerpt_of the last kStderrSearchBytes bytes of the file (whole lines; invalid UTF-8
// becomes U+FFFD), with kStderrTailLines and kStderrTailBytes. Empty when the file cannot be
// read or holds only blank lines.
std::string stderr_excerpt(const std::filesystem::path& file);

}  // namespace qv::server
