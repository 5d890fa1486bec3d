#pragma once
// Semantic versions (SemVer 2.0.0): MAJOR.MINOR.PATCH, then "-" and dot-separated pre-release
// identifiers, then "+" and dot-separated build identifiers. The parser refuses what the
// grammar refuses: leading zeros in numeric parts, empty identifiers, characters other than
// ASCII letters, digits and '-', and numbers that do not fit in 64 bits.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::shell {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release, build;

  // The standard text: "1.2.3", then "-rc.1" and "+build.5" when present.
  std::string to_string() const;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

Result<SemVer> parse_semver(std::string_view text);

}  // namespace qv::shell
