#pragma once
// Sets (or, given no value, removes) an environment variable for one test and puts the old value
// (or its absence) back, also over changes the test makes in between.

#include <optional>
#include <string>

#include "support/env_var.h"

namespace qv::testing {

class ScopedEnv {
 public:
  // Leaves the variable as it is, to put it back after the test has changed it.
  explicit ScopedEnv(const char* name) : name_(name), old_(get_env_var(name_)) {}
  ScopedEnv(const char* name, const char* value) : ScopedEnv(name) {
    set_env_var(name_, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  ~ScopedEnv() { set_env_var(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace qv::testing
