/*
 * Maps a path to a media type by its file extension, found in the last path segment after that
 * segment's last dot, and compared against a fixed table with ASCII letters folded to lower case.
 * A path with no match falls back to a generic binary type.
 */
#include "shell/assets/mime_type.h"

#include <cstddef>

namespace qv::shell::assets {
namespace {

struct ExtensionType {
  std::string_view extension;
  std::string_view mime_type;
};

constexpr ExtensionType kTypes[] = {
    {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
    {"map", "application/json"}, {"txt", "text/plain"},        {"svg", "image/svg+xml"},
    {"png", "image/png"},        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},        {"webp", "image/webp"},       {"ico", "image/vnd.microsoft.icon"},
    {"woff", "font/woff"},       {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
    {"otf", "font/otf"},         {"wasm", "application/wasm"},
};

// Only `a` is folded; `b` is compared as written, so it must already be lower case, as every table
// extension is.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view mime_type_for_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // A dot in a directory name is ignored: "/v1.2/readme" has no extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    // A trailing dot gives an empty extension, which matches no entry. A name like ".html" yields
    // "html".
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& type : kTypes) {
      if (equal_ignoring_ascii_case(extension, type.extension)) return type.mime_type;
    }
  }
  return "application/octet-stream";
}

}  // namespace qv::shell::assets
