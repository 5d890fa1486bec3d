// libFuzzer target for the page-message decoder: no input may crash it, and whatever it accepts
// must come out as a command text and an object that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "shell/bridge/page_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto decoded = qv::shell::bridge::decode_page_message(body);
  if (decoded.ok()) {
    auto args = nlohmann::json::parse(decoded->args_json, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) std::abort();
  } else if (decoded.error().message.empty()) {
    std::abort();
  }
  auto quoted = qv::shell::bridge::to_json_string(body);
  if (!nlohmann::json::parse(quoted, nullptr, false).is_string()) std::abort();
  return 0;
}
