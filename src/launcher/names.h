#pragma once
// The launcher's fixed texts that cross into the shell: ids are compared byte for byte.

#include <string_view>

namespace qv::launcher {

inline constexpr std::string_view kOpenItemId = "open";
inline constexpr std::string_view kOpenItemLabel = "Open Quorvantelios";
inline constexpr std::string_view kQuitItemId = "quit";
inline constexpr std::string_view kQuitItemLabel = "Quit";
inline constexpr std::string_view kHiddenArgument = "--hidden";

}  // namespace qv::launcher
