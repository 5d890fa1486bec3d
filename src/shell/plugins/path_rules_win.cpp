// Windows path text: "\" and "/" both separate, "\" is written; a path may start with a root: a
// drive ("C:" relative to that drive's folder, "C:\" absolute), a lone separator (the current
// drive's root), or a UNC share ("\\server\share\").

#include <vector>

#include "shell/plugins/path_rules.h"
#include "shell/plugins/path_rules_parts.h"

namespace qv::shell::plugins::path_rules {
namespace {

constexpr char kSep = '\\';

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::size_t skip_name(std::string_view path, std::size_t pos) {
  while (pos < path.size() && !is_sep(path[pos])) ++pos;
  return pos;
}

std::size_t skip_seps(std::string_view path, std::size_t pos) {
  while (pos < path.size() && is_sep(path[pos])) ++pos;
  return pos;
}

struct Root {
  std::size_t length = 0;  // separators after it included
  bool unc = false;
};

Root find_root(std::string_view path) {
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') {
    return {path.size() > 2 && is_sep(path[2]) ? skip_seps(path, 2) : 2, false};
  }
  if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) {
    // "\\server\share\": both names are needed to make a share; anything less is a plain root.
    const std::size_t server = skip_seps(path, 2);
    const std::size_t server_end = skip_name(path, server);
    if (server == 2 && server_end > server && server_end < path.size()) {
      const std::size_t share = skip_seps(path, server_end);
      const std::size_t share_end = skip_name(path, share);
      if (share_end > share) return {skip_seps(path, share_end), true};
    }
  }
  return {path.empty() || !is_sep(path[0]) ? 0 : skip_seps(path, 0), false};
}

// The root as it is written back: separators as "\", one in each place, two before a server.
std::string written_root(std::string_view path, const Root& root) {
  std::string out = root.unc ? "\\\\" : "";
  bool after_sep = false;
  for (std::size_t i = root.unc ? 2 : 0; i < root.length; ++i) {
    if (is_sep(path[i])) {
      if (!after_sep) out += kSep;
      after_sep = true;
    } else {
      out += path[i];
      after_sep = false;
    }
  }
  return out;
}

// A share and a root with a separator are absolute; a bare drive ("C:") is not.
bool root_is_absolute(std::string_view path, const Root& root) {
  return root.length > 0 && (is_sep(path[0]) || (root.length > 2 && is_sep(path[2])));
}

std::string_view without_trailing_separators(std::string_view path, std::size_t root) {
  while (path.size() > root && is_sep(path.back())) path.remove_suffix(1);
  return path;
}

}  // namespace

char parts::written_separator() {
  return kSep;
}

std::string basename(std::string_view path, std::string_view ext) {
  const std::size_t root = find_root(path).length;
  std::string_view rest = without_trailing_separators(path, root).substr(root);
  std::size_t start = rest.size();
  while (start > 0 && !is_sep(rest[start - 1])) --start;
  std::string_view name = rest.substr(start);
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string dirname(std::string_view path) {
  const std::size_t root = find_root(path).length;
  std::string_view trimmed = without_trailing_separators(path, root);
  std::size_t end = trimmed.size();
  while (end > root && !is_sep(trimmed[end - 1])) --end;
  if (end <= root) return root == 0 ? "." : std::string(path.substr(0, root));
  return std::string(without_trailing_separators(trimmed.substr(0, end), root));
}

bool is_absolute(std::string_view path) {
  return root_is_absolute(path, find_root(path));
}

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const Root found = find_root(path);
  const std::size_t root = found.length;
  const bool absolute = root_is_absolute(path, found);
  const bool trailing = path.size() > root && is_sep(path.back());
  std::vector<std::string_view> kept;
  std::size_t pos = root;
  while (pos < path.size()) {
    const std::size_t end = skip_name(path, pos);
    std::string_view part = path.substr(pos, end - pos);
    pos = skip_seps(path, end);
    parts::fold(kept, part, absolute);
  }
  return parts::written(written_root(path, found), kept, trailing);
}

}  // namespace qv::shell::plugins::path_rules
