// The path rules that read the same on every platform, over the per-OS parts.

#include "shell/plugins/path_rules.h"

#include "shell/plugins/path_rules_parts.h"

namespace qv::shell::plugins::path_rules {

namespace parts {

// Example: kept ["a","b"] and ".." pops "b". When kept is empty or ends in "..", a relative path
// keeps the ".." so "../.." survives, while an absolute one drops it so "/.." folds to the root.
void fold(std::vector<std::string_view>& kept, std::string_view part, bool absolute) {
  if (part.empty() || part == ".") return;
  if (part != "..") {
    kept.push_back(part);
  } else if (!kept.empty() && kept.back() != "..") {
    kept.pop_back();
  } else if (!absolute) {
    kept.push_back(part);
  }
}

std::string written(std::string root, const std::vector<std::string_view>& kept, bool trailing) {
  const char separator = written_separator();
  std::string out = std::move(root);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += separator;
    out += kept[i];
  }
  // Nothing kept and no root, as in "a/..", still gives ".".
  if (out.empty()) out = ".";
  // The check stops a root that already ends in the separator, such as "/", from getting a second
  // one.
  if (trailing && out.back() != separator) out += separator;
  return out;
}

}  // namespace parts

std::string extname(std::string_view path) {
  std::string name = basename(path, "");
  // Without this, ".." would give "." since its last dot is at index 1; for "." the dot at 0
  // already gives "".
  if (name == "..") return "";
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    // Empty parts add no separator; if every part is empty, normalize("") answers ".".
    if (part.empty()) continue;
    if (!joined.empty()) joined += parts::written_separator();
    joined += part;
  }
  return normalize(joined);
}

}  // namespace qv::shell::plugins::path_rules
