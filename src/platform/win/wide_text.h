#pragma once
// UTF-8 text to the UTF-16 units of the Windows API and back.

#include <string>
#include <string_view>

namespace qv::platform::win {

// Ill-formed UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

// The same units as the portable path rules see them (wchar_t is 16 bits on Windows).
std::u16string_view as_units(std::wstring_view wide);
std::wstring from_units(std::u16string_view units);

}  // namespace qv::platform::win
