/*
 * Checks a page's untrusted bridge message in two passes: a parse whose callback records excess
 * nesting and repeated top-level fields, then a walk over the built object that checks each
 * field's type. Every refusal carries one common prefix plus a reason. The arguments are written
 * back out compactly, while the id is only type-checked. Exceptions thrown during decoding also
 * become a refusal, so the page always gets an answer.
 */
#include "shell/bridge/page_message.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

namespace qv::shell::bridge {
namespace {

using nlohmann::json;

constexpr std::string_view kRefusal = "invalid command message: ";

Unexpected<Error> refuse(std::string_view reason) {
  std::string text(kRefusal);
  text += reason;
  return fail(std::move(text));
}

// Indent -1 gives one-line output. Invalid UTF-8 inside strings is replaced rather than throwing.
std::string dump_compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// What the parse callback saw besides the values: it cannot stop the parser, so it records.
struct ShapeScan {
  bool too_deep = false;
  bool duplicate_field = false;
  bool seen_cmd = false, seen_args = false, seen_id = false;
};

Result<DecodedCommand> decode_parsed(std::string_view body) {
  ShapeScan scan;
  json::parser_callback_t watch = [&scan](int depth, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    // Returning false on an opening container at depth kMaxPageMessageDepth or more makes the
    // parser drop it, and the flag then refuses the whole message.
    if ((event == E::object_start || event == E::array_start) && depth >= kMaxPageMessageDepth) {
      scan.too_deep = true;
      return false;  // discard: the deep part is never built
    }
    // Only keys of the message object itself are tracked here, because the built object keeps one
    // value per key and a repeat would not be visible afterwards.
    if (event == E::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      bool* seen = key == "cmd"    ? &scan.seen_cmd
                   : key == "args" ? &scan.seen_args
                   : key == "id"   ? &scan.seen_id
                                   : nullptr;
      if (seen != nullptr) {
        if (*seen) scan.duplicate_field = true;
        *seen = true;
      }
    }
    return true;
  };
  json message = json::parse(body.begin(), body.end(), watch, /*allow_exceptions=*/false);
  // This is tested before the discarded check, so a message cut short by depth is refused for its
  // depth, whatever state the discard left the result in.
  if (scan.too_deep) return refuse("nested too deeply");
  if (message.is_discarded()) return refuse("not valid JSON");
  if (!message.is_object()) return refuse("not a JSON object");
  if (scan.duplicate_field) return refuse("a field is given twice");

  DecodedCommand decoded;
  bool has_cmd = false;
  for (auto it = message.begin(); it != message.end(); ++it) {
    const std::string& key = it.key();
    const json& value = it.value();
    if (key == "cmd") {
      if (!value.is_string()) return refuse("field \"cmd\" is not a string");
      decoded.cmd = value.get<std::string>();
      has_cmd = true;
    } else if (key == "args") {
      if (!value.is_object()) return refuse("field \"args\" is not an object");
      decoded.args_json = dump_compact(value);
    } else if (key == "id") {
      if (!value.is_string() && !value.is_number_unsigned()) {
        return refuse("field \"id\" is neither a string nor a non-negative integer");
      }
    } else {
      return refuse("unknown field");
    }
  }
  if (!has_cmd) return refuse("field \"cmd\" is missing");
  // args_json is empty only when "args" was absent, since any object dumps to at least "{}".
  if (decoded.args_json.empty()) decoded.args_json = "{}";
  return decoded;
}

}  // namespace

Result<DecodedCommand> decode_page_message(std::string_view body) {
  // The size limit is applied before any parsing, so an oversized body costs no parse work.
  if (body.size() > kMaxPageMessageBytes) return refuse("larger than 1 MiB");
  try {
    return decode_parsed(body);
  } catch (const std::exception&) {
    // Only allocation failure or a library fault can get here; the page still gets an answer.
    return refuse("could not be decoded");
  }
}

std::string to_json_string(std::string_view text) {
  return dump_compact(json(std::string(text)));
}

}  // namespace qv::shell::bridge
