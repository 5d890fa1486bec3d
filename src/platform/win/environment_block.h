#pragma once
// The Unicode environment block of a child process.

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/environment.h"
#include "platform/io_error.h"

namespace qv::platform::win {

// The calling process's environment, "NAME=VALUE" entries in the system's order (the per-drive
// folders "=C:=C:\..." included).
std::vector<std::wstring> current_environment();

// `inherited` less every entry whose name equals an added name with letter case ignored (as
// Windows compares names), plus the added variables; sorted by name in the same comparison, as
// Windows keeps its blocks. Each entry ends with a NUL and the block with one more. An added
// name that is empty or holds '=' or NUL, or a value holding NUL, would change other
// variables of the block and fails.
Result<std::wstring, IoError> environment_block(const std::vector<std::wstring>& inherited,
                                                const std::vector<EnvVar>& added);

}  // namespace qv::platform::win
