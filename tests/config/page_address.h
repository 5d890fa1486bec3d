#pragma once
// Page addresses for tests, parsed the strict way the shell's tests and dev_url use.

#include <gtest/gtest.h>

#include <string_view>

#include "shell/acl/page_command.h"
#include "shell/common/url.h"

namespace qv::testing {

inline shell::acl::PageAddress page_at(std::string_view url) {
  auto parsed = shell::parse_url(url);
  if (!parsed) {
    ADD_FAILURE() << "test address does not parse: " << url << ": " << parsed.error().message;
    return {};
  }
  return {parsed->scheme, parsed->host, parsed->port, parsed->text};
}

// The own origin as the Windows backend serves it, and as the Linux backend does.
inline shell::acl::OwnOrigin windows_own_origin() {
  return {"http", "quorvantelios.localhost", true, std::nullopt};
}
inline shell::acl::OwnOrigin linux_own_origin() {
  return {"quorvantelios", "localhost", false, std::nullopt};
}

}  // namespace qv::testing
