#pragma once
// The environment block of a child: the inherited variables plus the added ones. Platform-neutral;
// the process start passes the platform's rule for comparing names.

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

struct EnvVar {
  std::string name;
  std::string value;
};

enum class EnvNameCase { Sensitive, Insensitive };

// The name part of a "NAME=VALUE" entry. A leading '=' belongs to the name (Windows keeps
// per-drive folders as "=C:=C:\...").
std::string_view env_entry_name(std::string_view entry);

// `inherited` ("NAME=VALUE" entries) in their order, without those whose name equals an added
// name (by `name_case`), then the added variables in their order.
std::vector<std::string> merge_environment(const std::vector<std::string>& inherited,
                                           const std::vector<EnvVar>& added, EnvNameCase name_case);

}  // namespace qv::platform
