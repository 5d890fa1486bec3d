#pragma once
// The one failure of the context build: a compiled-in value that does not parse. It ends the
// context thread; the run step prints `what()` and ends the process with exit code 101.

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::config {

class ContextBuildFailure : public std::runtime_error {
 public:
  // `where`: the call that builds the context, as the caller's source location.
  ContextBuildFailure(std::string_view cause, const std::source_location& where);

  const std::source_location& where() const { return where_; }
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
  std::source_location where_;
};

[[noreturn]] void fail_context_build(std::string_view cause, const std::source_location& where);

}  // namespace qv::config
