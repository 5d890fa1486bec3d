#include "config/allowed_commands.h"

#include <string>

#include "config/context_failure.h"

namespace qv::config {

shell::acl::CommandTable build_allowed_commands(std::string_view window_pattern,
                                                const std::source_location& where) {
  shell::acl::CommandTable table;
  table.reserve(kAllowedCommands.size());
  for (const AllowedCommand& entry : kAllowedCommands) {
    // Keys arrive in order, so each new list is appended and filled where it stays.
    shell::acl::GrantList& grants = table.try_emplace(entry.key);
    for (std::uint8_t i = 0; i < entry.grants; ++i) {
      // Each grant compiles a pattern of its own.
      auto pattern = shell::GlobPattern::compile(window_pattern);
      if (!pattern) fail_context_build(pattern.error().message, where);
      grants.emplace_back().windows.emplace_back(std::move(pattern).value());
    }
  }
  return table;
}

}  // namespace qv::config
