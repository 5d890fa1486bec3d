#include "json_text.h"

#include <cstdio>

#include "text_escapes.h"

namespace qv::standin {
namespace {

// Reads exactly four hex digits of either case at `at`: "00e9" gives 0xE9; fewer than four left,
// or any non-hex digit, gives nullopt.
std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::optional<std::string> json_string_value(std::string_view json) {
  std::size_t i = 0;
  while (i < json.size() && is_space(json[i])) ++i;
  if (i == json.size() || json[i] != '"') return std::nullopt;
  ++i;
  std::string out;
  for (;;) {
    if (i >= json.size()) return std::nullopt;
    const char c = json[i++];
    if (c == '"') break;
    // A raw control character inside the string makes the document malformed.
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i >= json.size()) return std::nullopt;
    const char e = json[i++];
    // Escape letters that control_escape maps to a character are handled there; the rest fall to
    // the switch.
    if (const std::optional<char> control = control_escape(e)) {
      out.push_back(*control);
      continue;
    }
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out.push_back(e);
        break;
      case 'u': {
        std::optional<std::uint32_t> code = hex4(json, i);
        if (!code) return std::nullopt;
        i += 4;
        if (*code >= 0xD800 && *code < 0xDC00 && i + 6 <= json.size() && json[i] == '\\' &&
            json[i + 1] == 'u') {
          const std::optional<std::uint32_t> low = hex4(json, i + 2);
          // When the next escape is not a low surrogate it is left for the next pass, and the high
          // one alone becomes U+FFFD below.
          if (low && *low >= 0xDC00 && *low < 0xE000) {
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
          }
        }
        if (*code >= 0xD800 && *code < 0xE000) *code = 0xFFFD;
        append_utf8(out, *code);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  while (i < json.size() && is_space(json[i])) ++i;
  // Anything after the string, as in "\"a\" 1", makes it not a single string.
  if (i != json.size()) return std::nullopt;
  return out;
}

JsonLine::JsonLine(std::string_view event) : out_("{\"event\":" + json_quote(event)) {}

// Every field starts with a comma because the constructor already wrote "event"; duplicate names
// are not checked.
JsonLine& JsonLine::key(std::string_view name) {
  out_ += ",";
  out_ += json_quote(name);
  out_ += ":";
  return *this;
}

JsonLine& JsonLine::text(std::string_view name, std::string_view value) {
  key(name).out_ += json_quote(value);
  return *this;
}

JsonLine& JsonLine::number(std::string_view name, std::int64_t value) {
  key(name).out_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::boolean(std::string_view name, bool value) {
  key(name).out_ += value ? "true" : "false";
  return *this;
}

// The value goes in unchecked, so the caller must pass valid JSON or the line is broken.
JsonLine& JsonLine::raw(std::string_view name, std::string_view json) {
  key(name).out_ += json;
  return *this;
}

}  // namespace qv::standin
