#pragma once
// Shared pieces of the build-time embedders: reading input files and writing constant byte
// arrays as C++ source.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// Writes `text` to `path` only when it differs from what is there, so an unchanged output does
// not make its dependents rebuild.
bool write_file_if_changed(const std::filesystem::path& path, std::string_view text);

// "constexpr std::uint8_t <name>[<n>] = {...};" with 16 values a line.
std::string byte_array(std::string_view name, std::span<const std::uint8_t> bytes);

// A C++ string literal for `text` (every byte outside printable ASCII escaped).
std::string string_literal(std::string_view text);

}  // namespace qv::tools
