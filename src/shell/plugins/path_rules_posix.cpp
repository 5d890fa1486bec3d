/*
 * POSIX path text, where only '/' separates and is written. basename and dirname trim trailing
 * slashes down to a lone "/" and cut at the last slash that is left. normalize splits the path at
 * every '/', passes each piece through parts::fold, and rebuilds the text with parts::written,
 * giving "/" as the root when the path starts with one.
 */
#include <vector>

#include "shell/plugins/path_rules.h"
#include "shell/plugins/path_rules_parts.h"

namespace qv::shell::plugins::path_rules {
namespace {

constexpr char kSep = '/';

// At least one character is kept, so "///" becomes "/" and not "", which lets callers tell the
// root from an empty path.
std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == kSep) path.remove_suffix(1);
  return path;
}

}  // namespace

char parts::written_separator() {
  return kSep;
}

std::string basename(std::string_view path, std::string_view ext) {
  path = without_trailing_separators(path);
  // The root has no last component.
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
  // Example: "/a//b" has its last slash at 3, so "/a/" is trimmed to "/a"; for "/a" the slash is
  // at 0 and dir is empty, which gives "/".
  std::string_view dir = without_trailing_separators(path.substr(0, slash));
  if (dir.empty()) return "/";
  return std::string(dir);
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
  // The bound is <= so the piece after the last slash is still visited: "/a/b/" yields "", "a",
  // "b", "" and fold drops the empty ones, leaving a and b.
  while (pos <= path.size()) {
    auto end = path.find(kSep, pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    parts::fold(kept, part, absolute);
  }
  // The root holds no separator after "/" itself, so written turns kept a,b into "/a/b" directly.
  return parts::written(absolute ? "/" : "", kept, trailing);
}

}  // namespace qv::shell::plugins::path_rules
