#pragma once
// The process probes (the children of the process tests) report what they saw as "key=value"
// lines on standard output; a key may repeat (one line per argument, say).

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace qv::platform {

inline std::multimap<std::string, std::string> parse_report(const std::string& text) {
  std::multimap<std::string, std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) out.emplace(line.substr(0, eq), line.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

inline std::vector<std::string> values(const std::multimap<std::string, std::string>& m,
                                       const std::string& key) {
  std::vector<std::string> out;
  auto [a, b] = m.equal_range(key);
  for (auto it = a; it != b; ++it) out.push_back(it->second);
  return out;
}

}  // namespace qv::platform
