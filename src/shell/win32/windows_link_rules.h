#pragma once
// The link rules on Windows: the own origin (http, and https where the page uses it, at the own
// host), and besides the common refusals the schemes of Windows' own that start diagnostics,
// searches, installers or Office on a file or a share named in the address.

#include "shell/links/link_route.h"

namespace qv::shell::win32 {

const links::LinkRules& windows_link_rules();

}  // namespace qv::shell::win32
