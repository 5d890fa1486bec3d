/*
 * Reads typed values out of a command's JSON argument object and writes values back out as JSON
 * text. Each kind of mismatch becomes a Result failure whose message names the argument, for
 * example: argument "path" is missing. The readers look keys up in the object that parse_args
 * returns.
 */
#include "shell/plugins/json_args.h"

#include <cmath>

namespace qv::shell::plugins {
namespace {

std::string quoted(std::string_view key) {
  std::string text = "argument \"";
  text += key;
  text += '"';
  return text;
}

const Json* find(const Json& args, std::string_view key) {
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Result<Json> parse_args(std::string_view args_json) {
  // With exceptions off, malformed text yields a discarded value, which is not an object, so bad
  // syntax and a non-object top level get the same message.
  Json args = Json::parse(args_json.begin(), args_json.end(), nullptr, /*allow_exceptions=*/false);
  if (!args.is_object()) return fail("arguments are not a JSON object");
  return args;
}

Result<std::string> string_arg(const Json& args, std::string_view key) {
  const Json* v = find(args, key);
  if (v == nullptr) return fail(quoted(key) + " is missing");
  if (!v->is_string()) return fail(quoted(key) + " is not a string");
  return v->get<std::string>();
}

Result<std::string> optional_string_arg(const Json& args, std::string_view key,
                                        std::string fallback) {
  const Json* v = find(args, key);
  // Unlike string_arg, an explicit null counts as absent here.
  if (v == nullptr || v->is_null()) return fallback;
  if (!v->is_string()) return fail(quoted(key) + " is not a string");
  return v->get<std::string>();
}

Result<double> finite_number_arg(const Json& args, std::string_view key) {
  const Json* v = find(args, key);
  if (v == nullptr) return fail(quoted(key) + " is missing");
  // Integers count as numbers too: 3 is read as 3.0.
  if (!v->is_number()) return fail(quoted(key) + " is not a number");
  double d = v->get<double>();
  // Refuses NaN and infinities, so callers only ever receive finite doubles.
  if (!std::isfinite(d)) return fail(quoted(key) + " is not a finite number");
  return d;
}

Result<std::vector<std::string>> string_list_arg(const Json& args, std::string_view key) {
  const Json* v = find(args, key);
  if (v == nullptr) return fail(quoted(key) + " is missing");
  if (!v->is_array()) return fail(quoted(key) + " is not a list");
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const Json& item : *v) {
    // One non-string item fails the whole list; an empty list [] succeeds and gives an empty
    // vector.
    if (!item.is_string()) return fail(quoted(key) + " holds something other than text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string to_json_text(const Json& value) {
  // Produces compact output (indent -1), and invalid UTF-8 in strings is replaced instead of
  // raising an exception.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qv::shell::plugins
