/*
 * Recognises a few fixed script shapes by scanning them with a small cursor instead of evaluating
 * JavaScript. Cursor keeps one position into the text. take skips white space and consumes a word
 * only when it comes next, and take_string decodes one quoted literal with its escapes.
 * navigation_effect and document_effect each walk one shape and give Unknown at the first
 * mismatch. script_effect tries them in that order, each on a fresh cursor.
 */
#include "script_forms.h"

#include <cstdint>
#include <optional>

#include "text_escapes.h"

namespace qv::standin {
namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Consumes `word` (after white space) when it comes next.
  bool take(std::string_view word) {
    skip_space();
    // On a mismatch the position is left after the skipped white space, which every later take
    // would skip anyway.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool at_end() {
    skip_space();
    return at_ == text_.size();
  }
  // "location" or "window.location".
  bool take_location() {
    const std::size_t start = at_;
    // A bare "window" with no dot after it is not the prefix, so the position is put back and
    // nothing is consumed.
    if (take("window") && !take(".")) {
      at_ = start;
      return false;
    }
    if (take("location")) return true;
    at_ = start;
    return false;
  }
  // Trailing semicolons and white space.
  bool rest_is_end() {
    while (take(";")) {
    }
    return at_end();
  }
  std::optional<std::string> take_string();

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Cursor::take_string() {
  skip_space();
  if (at_ >= text_.size() || (text_[at_] != '\'' && text_[at_] != '"')) return std::nullopt;
  const char quote = text_[at_++];
  std::string out;
  while (at_ < text_.size()) {
    const char c = text_[at_++];
    if (c == quote) return out;
    if (c == '\n') return std::nullopt;  // a literal cannot span lines
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (at_ >= text_.size()) return std::nullopt;
    const char e = text_[at_++];
    if (const std::optional<char> control = control_escape(e)) {
      out.push_back(*control);
      continue;
    }
    switch (e) {
      case 'v':
        out.push_back('\v');
        break;
      case '0':
        out.push_back('\0');
        break;
      case '\n':  // a line continuation
        break;
      case 'x':
      case 'u': {
        const std::size_t digits = e == 'x' ? 2 : 4;
        if (at_ + digits > text_.size()) return std::nullopt;
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          const int v = hex_value(text_[at_ + i]);
          if (v < 0) return std::nullopt;
          code = code * 16 + static_cast<std::uint32_t>(v);
        }
        at_ += digits;
        append_utf8(out, code);
        break;
      }
      default:  // \\ \' \" and every other escaped character stand for themselves
        out.push_back(e);
    }
  }
  // Running off the end without the closing quote, as in "'unterminated)", gives no string.
  return std::nullopt;
}

ScriptEffect navigation_effect(Cursor& c) {
  ScriptEffect none;
  if (!c.take_location()) return none;
  std::optional<std::string> target;
  if (c.take(".replace") || c.take(".assign")) {
    if (!c.take("(")) return none;
    target = c.take_string();
    if (!target || !c.take(")")) return none;
  } else if (c.take(".reload")) {
    if (!c.take("(") || !c.take(")") || !c.rest_is_end()) return none;
    return {ScriptEffect::Kind::Reload, {}};
  } else {
    // With none of .replace, .assign or .reload the form is an assignment, and ".href" before "="
    // is optional.
    c.take(".href");
    if (!c.take("=")) return none;
    target = c.take_string();
    if (!target) return none;
  }
  if (!c.rest_is_end()) return none;
  return {ScriptEffect::Kind::Navigate, std::move(*target)};
}

ScriptEffect document_effect(Cursor& c) {
  ScriptEffect none;
  // The three calls must come in this order, each with its semicolon; only the last one's
  // semicolon is optional, through rest_is_end.
  if (!c.take("document.open") || !c.take("(") || !c.take(")") || !c.take(";")) return none;
  if (!c.take("document.write") || !c.take("(")) return none;
  std::optional<std::string> html = c.take_string();
  if (!html || !c.take(")") || !c.take(";")) return none;
  if (!c.take("document.close") || !c.take("(") || !c.take(")") || !c.rest_is_end()) return none;
  return {ScriptEffect::Kind::WriteDocument, std::move(*html)};
}

}  // namespace

ScriptEffect script_effect(std::string_view script) {
  {
    // A fresh cursor for each form, since a failed navigation_effect may already have moved the
    // first one.
    Cursor c(script);
    ScriptEffect effect = navigation_effect(c);
    if (effect.kind != ScriptEffect::Kind::Unknown) return effect;
  }
  Cursor c(script);
  return document_effect(c);
}

}  // namespace qv::standin
