#pragma once
// Sets (or, given no value, removes) an environment variable for one test and puts the old value
// (or its absence) back, also over changes the test makes in between.

#include <stdlib.h>

#include <optional>
#include <string>

namespace qv::testing {

class ScopedEnv {
 public:
  // Leaves the variable as it is, to put it back after the test has changed it.
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
  }
  ScopedEnv(const char* name, const char* value) : ScopedEnv(name) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace qv::testing
