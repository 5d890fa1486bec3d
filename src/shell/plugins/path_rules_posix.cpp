#include <vector>

#include "shell/plugins/path_rules.h"

namespace qv::shell::plugins::path_rules {
namespace {

constexpr char kSep = '/';

std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == kSep) path.remove_suffix(1);
  return path;
}

}  // namespace

std::string basename(std::string_view path, std::string_view ext) {
  path = without_trailing_separators(path);
  if (path == "/") return "";
  auto slash = path.rfind(kSep);
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = without_trailing_separators(path);
  auto slash = path.rfind(kSep);
  if (slash == std::string_view::npos) return ".";
  std::string_view dir = without_trailing_separators(path.substr(0, slash));
  if (dir.empty()) return "/";
  return std::string(dir);
}

std::string extname(std::string_view path) {
  std::string name = basename(path, "");
  if (name == "..") return "";
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == kSep;
}

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == kSep;
  const bool trailing = path.back() == kSep;
  std::vector<std::string_view> kept;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    auto end = path.find(kSep, pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += kSep;
    out += kept[i];
  }
  if (out.empty()) out = ".";
  if (trailing && out.back() != kSep) out += kSep;
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += kSep;
    joined += part;
  }
  return normalize(joined);
}

}  // namespace qv::shell::plugins::path_rules
