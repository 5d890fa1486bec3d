/*
 * Converts between UTF-8 and the UTF-16 units of the Windows API. to_wide repairs the input first,
 * then asks MultiByteToWideChar for the length before converting. to_utf8 goes through the
 * portable path rules.
 */
#include "platform/win/wide_text.h"

#include "platform/utf8_text.h"
#include "platform/win/windows_api.h"
#include "platform/windows_path_rules.h"

namespace qv::platform::win {

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Repaired first: MultiByteToWideChar's own handling of bad bytes differs between versions.
  const std::string valid = lossy_utf8(utf8);
  // The first call, with no buffer, returns the number of units needed.
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), out.data(),
                        length);
  return out;
}

// The casts in as_units and from_units rely on the two unit types having the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::string to_utf8(std::wstring_view wide) {
  return winpath::display_text(as_units(wide));
}

std::u16string_view as_units(std::wstring_view wide) {
  return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}

std::wstring from_units(std::u16string_view units) {
  return {reinterpret_cast<const wchar_t*>(units.data()), units.size()};
}

}  // namespace qv::platform::win
