#include "server/server_logs.h"

#include <fstream>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/utf8_text.h"

namespace qv::server {

void keep_previous_logs(const std::filesystem::path& log_dir) {
  const std::pair<const char*, const char*> logs[] = {
      {kStdoutLogName, kPreviousStdoutLogName},
      {kStderrLogName, kPreviousStderrLogName},
  };
  for (const auto& [current, previous] : logs) {
    const std::filesystem::path from = platform::join_name(log_dir, current);
    if (!platform::path_exists(from)) continue;
    (void)platform::replace_file(from, platform::join_name(log_dir, previous));
  }
}

namespace {

// The file's last `max_bytes` bytes as text: a cut first line left out, invalid UTF-8 as
// U+FFFD, carriage returns removed, blank space at the end removed.
std::string tail_text(const std::filesystem::path& file, std::size_t max_bytes) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  const std::streamoff start = size > static_cast<std::streamoff>(max_bytes)
                                   ? size - static_cast<std::streamoff>(max_bytes)
                                   : 0;
  std::string bytes(static_cast<std::size_t>(size - start), '\0');
  in.seekg(start);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (start > 0) {
    // The first line is cut: only whole lines are shown.
    const std::size_t newline = bytes.find('\n');
    bytes.erase(0, newline == std::string::npos ? bytes.size() : newline + 1);
  }
  std::string text = platform::lossy_utf8(bytes);
  std::erase(text, '\r');
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

// Where the last `max_lines` lines of `text` begin.
std::size_t start_of_last_lines(std::string_view text, std::size_t max_lines) {
  // Back from the end, one line feed per line, until enough lines are taken.
  std::size_t from = text.size();
  std::size_t lines = 0;
  while (from > 0) {
    const std::size_t newline = text.rfind('\n', from - 1);
    if (newline == std::string::npos) return 0;
    if (++lines == max_lines) return newline + 1;
    from = newline;
  }
  return 0;
}

std::string_view without_leading_line_feeds(std::string_view text) {
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return text;
}

bool is_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

}  // namespace

std::string last_lines(const std::filesystem::path& file, std::size_t max_lines,
                       std::size_t max_bytes) {
  const std::string text = tail_text(file, max_bytes);
  return std::string(without_leading_line_feeds(
      std::string_view(text).substr(start_of_last_lines(text, max_lines))));
}

bool looks_like_error_line(std::string_view line) {
  for (std::size_t at = line.find("rror:"); at != std::string_view::npos;
       at = line.find("rror:", at + 1)) {
    if (at == 0) continue;
    const char initial = line[at - 1];
    // "Error:" may end a longer name; "error:" must be a word of its own.
    if (initial == 'E') return true;
    if (initial == 'e' && (at == 1 || !is_word_character(line[at - 2]))) return true;
  }
  return false;
}

std::string stderr_excerpt_of(std::string_view text, std::size_t max_lines, std::size_t max_bytes) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.remove_suffix(1);
  }
  // The tail: whole lines within the last `max_bytes` bytes, as last_lines takes them.
  std::size_t window = text.size() > max_bytes ? text.size() - max_bytes : 0;
  if (window > 0) {
    const std::size_t newline = text.find('\n', window - 1);
    window = newline == std::string_view::npos ? text.size() : newline + 1;
  }
  std::size_t tail = window + start_of_last_lines(text.substr(window), max_lines);
  const std::string_view shown = without_leading_line_feeds(text.substr(tail));
  tail = text.size() - shown.size();
  // The first line before the tail that says what failed.
  for (std::size_t at = 0; at < tail;) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos || end > tail) end = tail;
    const std::string_view line = text.substr(at, end - at);
    if (looks_like_error_line(line)) {
      std::string out(line);
      out += '\n';
      // Line feeds between the line and the tail: more than the one that ends it means lines
      // were left out.
      if (text.find('\n', end + 1) < tail) {
        out += kSkippedLinesMark;
        out += '\n';
      }
      out += shown;
      return out;
    }
    at = end + 1;
  }
  return std::string(shown);
}

std::string stderr_excerpt(const std::filesystem::path& file) {
  return stderr_excerpt_of(tail_text(file, kStderrSearchBytes), kStderrTailLines, kStderrTailBytes);
}

}  // namespace qv::server
