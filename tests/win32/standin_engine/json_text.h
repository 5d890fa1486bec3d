#pragma once
// The few JSON pieces the stand-in engine writes and reads: string escapes for its record lines,
// and one JSON string value read back (TryGetWebMessageAsString).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::standin {

// `text` (UTF-8) as a JSON string literal, quotes included.
std::string json_quote(std::string_view text);

// The value of a JSON document that is one string, e.g. "\"a\\nb\"" -> "a\nb"; nullopt for any
// other JSON value or for malformed text.
std::optional<std::string> json_string_value(std::string_view json);

// One record line: a JSON object built field by field, "event" first.
class JsonLine {
 public:
  explicit JsonLine(std::string_view event);
  JsonLine& text(std::string_view name, std::string_view value);
  JsonLine& number(std::string_view name, std::int64_t value);
  JsonLine& boolean(std::string_view name, bool value);
  JsonLine& raw(std::string_view name, std::string_view json);  // an already-encoded value
  std::string str() const { return out_ + "}"; }

 private:
  JsonLine& key(std::string_view name);
  std::string out_;
};

}  // namespace qv::standin
