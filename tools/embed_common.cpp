/*
 * Renders input bytes as C++ source: byte_array emits a constant array, string_literal an escaped
 * literal, and write_file_if_changed stores the result only when it differs.
 */
#include "embed_common.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace qv::tools {

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An unopenable file yields nullopt; an empty one yields an empty vector.
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool write_file_if_changed(const std::filesystem::path& path, std::string_view text) {
  if (auto existing = read_file(path)) {
    if (std::string_view(reinterpret_cast<const char*>(existing->data()), existing->size()) ==
        text) {
      return true;
    }
  }
  // Writing a sibling ".tmp" file and renaming it over the target replaces the target whole.
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

std::string byte_array(std::string_view name, std::span<const std::uint8_t> bytes) {
  std::string out = "constexpr std::uint8_t ";
  out += name;
  out += '[';
  out += std::to_string(bytes.size());
  out += "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each sixteenth value opens a new indented line; 17 bytes give lines of 16 and 1.
    out += i % 16 == 0 ? "\n    " : " ";
    char value[8];
    std::snprintf(value, sizeof value, "0x%02x,", bytes[i]);
    out += value;
  }
  out += "\n};\n";
  return out;
}

std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F && c != '?') {
      out += c;
    } else {
      char escaped[8];
      // Three fixed octal digits stop a following digit from extending the escape; a newline
      // becomes \012.
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      out += escaped;
    }
  }
  out += '"';
  return out;
}

}  // namespace qv::tools
