// The POSIX system has no notice of its own; a program with a desktop toolkit sets its shower.

#include "platform/fatal_notice.h"

namespace qv::platform {

void show_system_fatal_notice(std::string_view, std::string_view) {}

}  // namespace qv::platform
