#pragma once
// Reading a command's arguments (a JSON object text) with refusals worded for the page.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::shell::plugins {

using Json = nlohmann::json;

Result<Json> parse_args(std::string_view args_json);
Result<std::string> string_arg(const Json& args, std::string_view key);
// Absent or null: `fallback`.
Result<std::string> optional_string_arg(const Json& args, std::string_view key,
                                        std::string fallback);
Result<double> finite_number_arg(const Json& args, std::string_view key);
Result<std::vector<std::string>> string_list_arg(const Json& args, std::string_view key);

std::string to_json_text(const Json& value);

}  // namespace qv::shell::plugins
