#pragma once
// The application's identity, compiled in.

#include <string_view>

namespace qv::config {

inline constexpr std::string_view kProductName = "quorvantelios";
inline constexpr std::string_view kVersionText = "0.1.28";
// Names the per-user application folders: lower-case letters and dots only.
inline constexpr std::string_view kIdentifier = "com.quorvantelios.desktop";
inline constexpr std::string_view kAuthors = "you";
inline constexpr std::string_view kDescription = "GST billing";
inline constexpr std::string_view kModuleName = "app";

static_assert(kProductName.size() == 13);
static_assert(kIdentifier.size() == 25);
static_assert(kDescription.size() == 11);

}  // namespace qv::config
