/*
 * Pure UTF-16 helpers behind the Windows path layer: joining a name onto a base, replacing
 * unpaired surrogates, converting to UTF-8, and removing the verbatim prefix. display_text and
 * strip_verbatim_prefix both run display_units first, so every later step sees only whole
 * surrogate pairs.
 */
#include "platform/windows_path_rules.h"

namespace qv::platform::winpath {
namespace {

bool is_high_surrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}
bool is_ascii_letter(char16_t u) {
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Encodes one code point in one to four bytes, chosen by its range. For example, U+00E9 gives 0xC3
// 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

constexpr std::u16string_view kVerbatimUnc = u"\\\\?\\UNC\\";
constexpr std::u16string_view kVerbatim = u"\\\\?\\";

}  // namespace

std::u16string join(std::u16string_view base, std::u16string_view name) {
  std::u16string out(base);
  // A bare drive takes no separator, so "C:" and "x" give "C:x", not "C:\x".
  const bool bare_drive = base.size() == 2 && is_ascii_letter(base[0]) && base[1] == u':';
  const bool needs_separator =
      !base.empty() && base.back() != u'\\' && base.back() != u'/' && !bare_drive;
  if (needs_separator) out.push_back(u'\\');
  out.append(name);
  return out;
}

std::u16string display_units(std::u16string_view units) {
  std::u16string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high surrogate followed by a low one is a pair: it is kept, and i moves past both units.
    // Any other surrogate, including a high one at the very end, becomes U+FFFD.
    if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      out.push_back(u);
      out.push_back(units[++i]);
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      out.push_back(u'\uFFFD');
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::string display_text(std::u16string_view units) {
  const std::u16string valid = display_units(units);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char16_t u = valid[i];
    if (is_high_surrogate(u)) {
      // valid[i + 1] exists and is a low surrogate, because display_units left only whole pairs.
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                         (static_cast<char32_t>(valid[i + 1]) - 0xDC00);
      append_utf8(out, c);
      ++i;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::u16string strip_verbatim_prefix(std::u16string_view units) {
  const std::u16string text = display_units(units);
  const std::u16string_view view(text);
  // The UNC prefix is checked first because it also begins with the plain verbatim prefix. For
  // example, "\\?\UNC\server\share" becomes "\\server\share".
  if (view.substr(0, kVerbatimUnc.size()) == kVerbatimUnc) {
    return u"\\\\" + std::u16string(view.substr(kVerbatimUnc.size()));
  }
  if (view.substr(0, kVerbatim.size()) == kVerbatim) {
    return std::u16string(view.substr(kVerbatim.size()));
  }
  // Without a prefix the input units come back, unpaired surrogates included, not the repaired
  // text.
  return std::u16string(units);
}

}  // namespace qv::platform::winpath
