/*
 * Compiles a remote address glob once and shares it, so every copy of a grant reuses the same
 * compiled pattern.
 */
#include "shell/acl/command_grant.h"

namespace qv::shell::acl {

Result<RemoteUrlPattern> RemoteUrlPattern::compile(std::string_view pattern) {
  auto compiled = GlobPattern::compile(pattern);
  if (!compiled) return Unexpected{compiled.error()};
  return RemoteUrlPattern(std::make_shared<const GlobPattern>(std::move(compiled).value()));
}

}  // namespace qv::shell::acl
