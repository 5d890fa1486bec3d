/*
 * Parses a semantic version by cutting off the build part at the first '+', then the pre-release
 * part at the first '-' of what remains, then reading three dot-separated numbers. The '+' is cut
 * first because pre-release identifiers may contain '-'. Numbers go through parse_number and
 * suffixes through parse_identifiers, and each error passes through refuse so its message quotes
 * the whole input. SemVer::to_string joins the parts back with append_joined, so an accepted text
 * prints as written.
 */
#include "shell/common/semver.h"

#include <cstddef>
#include <limits>

namespace qv::shell {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A numeric part: digits only, no leading zero unless it is "0", fits in 64 bits.
Result<std::uint64_t> parse_number(std::string_view part, const char* what) {
  if (part.empty()) return fail(std::string("empty ") + what + " version number");
  if (!all_digits(part)) return fail(std::string("invalid character in ") + what + " version");
  // "0" passes but "01" and "00" fail, so each value has exactly one spelling.
  if (part.size() > 1 && part[0] == '0') {
    return fail(std::string("leading zero in ") + what + " version");
  }
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : part) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying so the value never wraps: for "18446744073709551616" the last step
    // has value 1844674407370955161 and digit 6, the bound (kMax - 6) / 10 is 1844674407370955160,
    // and the check fails; with digit 5 the bound equals value and the result is exactly kMax.
    if (value > (kMax - digit) / 10) return fail(std::string(what) + " version number too large");
    value = value * 10 + digit;
  }
  return value;
}

// Splits `text` at dots into identifiers and checks each one.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // A count of npos takes the rest of the text: "rc.1" gives "rc" then "1", while an empty text
    // or a leading, doubled or trailing dot gives an empty identifier, which the next check
    // refuses.
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return fail(std::string("empty ") + what + " identifier");
    for (const char c : id) {
      if (!is_identifier_char(c)) return fail(std::string("invalid character in ") + what);
    }
    // Only numeric pre-release identifiers are held to this rule: "01" fails here, while "0a" and
    // a build identifier "001" pass.
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return fail("leading zero in numeric pre-release identifier");
    }
    identifiers.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return identifiers;
}

void append_joined(std::string& out, char lead, const std::vector<std::string>& parts) {
  // Empty parts add no '-' or '+', so a version without suffixes prints as "1.2.3".
  if (parts.empty()) return;
  out += lead;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += '.';
    out += parts[i];
  }
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major);
  out += '.';
  out += std::to_string(minor);
  out += '.';
  out += std::to_string(patch);
  append_joined(out, '-', pre_release);
  append_joined(out, '+', build);
  return out;
}

Result<SemVer> parse_semver(std::string_view text) {
  const auto refuse = [text](const std::string& why) {
    return fail("invalid semantic version \"" + std::string(text) + "\": " + why);
  };
  std::string_view rest = text;
  std::string_view build_text;
  bool has_build = false;
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  std::string_view pre_text;
  bool has_pre = false;
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }

  SemVer version;
  std::uint64_t* const numbers[] = {&version.major, &version.minor, &version.patch};
  const char* const names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    if (i < 2 && dot == std::string_view::npos) return refuse("expected MAJOR.MINOR.PATCH");
    if (i == 2 && dot != std::string_view::npos) return refuse("expected MAJOR.MINOR.PATCH");
    auto number = parse_number(rest.substr(0, dot), names[i]);
    if (!number) return refuse(number.error().message);
    *numbers[i] = *number;
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre_text, true);
    if (!ids) return refuse(ids.error().message);
    version.pre_release = std::move(ids).value();
  }
  if (has_build) {
    auto ids = parse_identifiers(build_text, false);
    if (!ids) return refuse(ids.error().message);
    version.build = std::move(ids).value();
  }
  return version;
}

}  // namespace qv::shell
