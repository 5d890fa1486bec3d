#include "shell/plugins/desktop_entry.h"

namespace qv::shell::plugins::desktop_entry {
namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that must be escaped with a backslash inside the quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

}  // namespace

std::string quote_exec_argument(std::string_view arg) {
  const bool needs_quotes = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  out.reserve(arg.size() + 2);
  if (needs_quotes) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";  // a lone % would start a field code
      continue;
    }
    if (needs_quotes && kEscapedInQuotes.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  if (needs_quotes) out += '"';
  return out;
}

std::string escape_string_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string exec_value(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_exec_argument(program);
  for (const auto& arg : args) {
    line += ' ';
    line += quote_exec_argument(arg);
  }
  return escape_string_value(line);
}

}  // namespace qv::shell::plugins::desktop_entry
