/*
 * Removes the attach and attachment fields from a mailto: address's query before it goes to the
 * desktop, and passes every other address through unchanged. desktop_address finds the first '?'
 * and the next '#' after it, splits the text between them on '&', and reads each field's name
 * through field_name, which decodes escapes and lowercases it. A field is kept only when it is
 * non-empty and its name is neither of the two. The kept fields are joined again with '&', and the
 * fragment is appended as it came.
 */
#include "shell/links/desktop_address.h"

#include <optional>

namespace qv::shell::links {
namespace {

char lower(char c) {
  // Lowercases ASCII letters only; every other byte, including those above 127, passes unchanged,
  // so no locale affects the name comparison.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Gives 0-15 for a hex digit and -1 for anything else, which is how a broken escape is recognised.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A field's name as a mail program reads it: escapes decoded, in lower case.
std::string field_name(std::string_view field) {
  const std::string_view name = field.substr(0, field.find('='));
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; otherwise it is copied as it is, so
    // "%4" stays "%4".
    if (name[i] == '%' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 &&
        hex_value(name[i + 2]) >= 0) {
      // For example "%41" gives 4 * 16 + 1 = 65, which is 'A', lowered to 'a', so "%41ttach" reads
      // as "attach".
      out += lower(static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2])));
      i += 2;
    } else {
      out += lower(name[i]);
    }
  }
  return out;
}

bool is_mailto(std::string_view address) {
  constexpr std::string_view kScheme = "mailto:";
  if (address.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (lower(address[i]) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

std::string desktop_address(std::string_view address) {
  const std::size_t question = address.find('?');
  if (!is_mailto(address) || question == std::string_view::npos) return std::string(address);
  const std::size_t hash = address.find('#', question);
  const std::string_view fields = address.substr(
      question + 1, hash == std::string_view::npos ? std::string_view::npos : hash - question - 1);
  std::string kept;
  // The loop runs while start <= size, so an empty query or a trailing '&' still yields one empty
  // field, and the empty check drops it: "a=1&&b=2" yields "a=1", "" and "b=2", and kept becomes
  // "a=1&b=2".
  for (std::size_t start = 0; start <= fields.size();) {
    std::size_t end = fields.find('&', start);
    if (end == std::string_view::npos) end = fields.size();
    const std::string_view field = fields.substr(start, end - start);
    const std::string name = field_name(field);
    if (!field.empty() && name != "attach" && name != "attachment") {
      if (!kept.empty()) kept += '&';
      kept += field;
    }
    start = end + 1;
  }
  std::string out(address.substr(0, question));
  // When every field is dropped, the '?' is left out too: "mailto:x@y?attach=a" becomes
  // "mailto:x@y".
  if (!kept.empty()) out += "?" + kept;
  if (hash != std::string_view::npos) out += address.substr(hash);
  return out;
}

}  // namespace qv::shell::links
