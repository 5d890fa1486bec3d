#include "shell/gtk/download_names.h"

#include <glib.h>

#include <algorithm>

namespace qv::shell::gtk {
namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxKeptExtensionBytes = 20;

// Characters that may not stand in a file name we show and save: controls (C0, C1) and the
// invisible format characters that can make "invoice<RLO>fdp.exe" read as "invoiceexe.pdf".
bool dropped(gunichar c) {
  const GUnicodeType type = g_unichar_type(c);
  return type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT || type == G_UNICODE_UNASSIGNED ||
         type == G_UNICODE_SURROGATE || type == G_UNICODE_LINE_SEPARATOR ||
         type == G_UNICODE_PARAGRAPH_SEPARATOR;
}

bool trimmed(char c) {
  return c == '.' || c == ' ' || c == '\t';
}

// The position where the extension's dot stands, or npos; a leading dot starts no extension.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

// `text` cut to at most `bytes` bytes, at a character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string clean(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out;
  for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (dropped(c)) continue;
    out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
  }
  g_free(valid);
  const auto first = std::find_if_not(out.begin(), out.end(), trimmed);
  const auto last = std::find_if_not(out.rbegin(), out.rend(), trimmed).base();
  return first < last ? std::string(first, last) : std::string();
}

std::string limited(std::string name) {
  if (name.size() <= kMaxNameBytes) return name;
  const std::size_t dot = extension_dot(name);
  std::string_view extension;
  if (dot != std::string_view::npos && name.size() - dot <= kMaxKeptExtensionBytes)
    extension = std::string_view(name).substr(dot);
  std::string out(cut_utf8(name, kMaxNameBytes - extension.size()));
  out += extension;
  return out;
}

}  // namespace

std::string safe_file_name(std::string_view suggested, std::string_view fallback) {
  const std::size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name = limited(clean(suggested));
  // Cutting may leave a trailing dot or blank: trim once more.
  while (!name.empty() && trimmed(name.back())) name.pop_back();
  return name.empty() ? std::string(fallback) : name;
}

std::string file_name_from_title(std::string_view title, std::string_view extension) {
  std::string text(title);
  std::replace(text.begin(), text.end(), '/', '-');
  std::replace(text.begin(), text.end(), '\\', '-');
  std::string name = safe_file_name(text, "page");
  return name + std::string(extension);
}

std::string numbered_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::string number = " (" + std::to_string(n) + ")";
  const std::size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::string(name) + number;
  return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

}  // namespace qv::shell::gtk
