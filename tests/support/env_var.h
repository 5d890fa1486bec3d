#pragma once
// The process's environment variables as tests change them: what child processes inherit and
// what the program under test reads. One implementation per OS (env_var_posix.cpp, _win.cpp).

#include <optional>
#include <string>

namespace qv::testing {

std::optional<std::string> get_env_var(const std::string& name);
// Sets the variable, or removes it when `value` is nothing.
void set_env_var(const std::string& name, const std::optional<std::string>& value);

}  // namespace qv::testing
