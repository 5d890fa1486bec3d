#pragma once
// Turning a plugin's result into what goes back to the page.

#include "shell/acl/command_plugin.h"
#include "shell/plugins/json_args.h"

namespace qv::shell::plugins {

inline acl::CommandOutcome to_outcome(Result<Json> result) {
  if (!result.ok()) return acl::CommandOutcome::rejected(std::move(result).error().message);
  return acl::CommandOutcome::resolved(to_json_text(result.value()));
}

}  // namespace qv::shell::plugins
