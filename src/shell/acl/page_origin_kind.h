#pragma once
// Internal to the check: the classification without copying the page's address.

#include <string>
#include <vector>

#include "shell/acl/page_command.h"

namespace qv::shell::acl {

PageOrigin::Kind classify_page_origin_kind(const PageAddress& page, const OwnOrigin& own,
                                           const std::vector<std::string>& custom_protocols);

}  // namespace qv::shell::acl
