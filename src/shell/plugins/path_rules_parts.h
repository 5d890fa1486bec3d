#pragma once
// What the two platforms' path rules share: folding "." and ".." out of a path's components,
// writing the result back, and the separator each platform writes. Private to path_rules*.cpp.

#include <string>
#include <string_view>
#include <vector>

namespace qv::shell::plugins::path_rules::parts {

// The separator this platform writes ('/' or '\'), from the per-OS file.
char written_separator();

// Adds one component: "" and "." are dropped; ".." takes the last kept name away, or is kept
// where a relative path climbs above its start (an absolute one cannot).
void fold(std::vector<std::string_view>& kept, std::string_view part, bool absolute);

// `root`, then the kept components with the separator between; "." for nothing at all; a
// trailing separator when `trailing` asks for one.
std::string written(std::string root, const std::vector<std::string_view>& kept, bool trailing);

}  // namespace qv::shell::plugins::path_rules::parts
