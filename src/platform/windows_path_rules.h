#pragma once
// The Windows path rules the launcher relies on, as pure functions over UTF-16 units, so that
// they can be tested on every platform. The Windows layer builds its path operations on them.

#include <string>
#include <string_view>

namespace qv::platform::winpath {

// `name` appended after one backslash; no backslash is added when `base` is empty, already ends
// with a backslash or a slash, or is a bare drive ("C:").
std::u16string join(std::u16string_view base, std::u16string_view name);

// The units with every unit that is not valid Unicode (an unpaired surrogate) replaced by U+FFFD.
std::u16string display_units(std::u16string_view units);

// The display text as UTF-8.
std::string display_text(std::u16string_view units);

// Tried in order, on the display text: "\\?\UNC\" becomes "\\"; otherwise "\\?\" is removed;
// otherwise the original units come back unchanged. Exact and case-sensitive.
std::u16string strip_verbatim_prefix(std::u16string_view units);

}  // namespace qv::platform::winpath
