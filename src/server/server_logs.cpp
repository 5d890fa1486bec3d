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

std::string last_lines(const std::filesystem::path& file, std::size_t max_lines,
                       std::size_t max_bytes) {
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
  // Back from the end, one line feed per line, until enough lines are taken.
  std::size_t from = text.size();
  std::size_t lines = 0;
  while (from > 0) {
    const std::size_t newline = text.rfind('\n', from - 1);
    if (newline == std::string::npos) {
      from = 0;
      break;
    }
    if (++lines == max_lines) {
      from = newline + 1;
      break;
    }
    from = newline;
  }
  text.erase(0, from);
  while (!text.empty() && text.front() == '\n') text.erase(0, 1);
  return text;
}

}  // namespace qv::server
