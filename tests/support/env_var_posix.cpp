/*
 * Reads and changes the process environment directly through getenv, setenv and unsetenv.
 */
#include <stdlib.h>

#include "support/env_var.h"

namespace qv::testing {

std::optional<std::string> get_env_var(const std::string& name) {
  // A variable that is set but empty gives an empty string, not nothing.
  if (const char* value = ::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace qv::testing
