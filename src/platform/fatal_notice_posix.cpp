// A desktop program on POSIX reports on standard error alone.

#include "platform/fatal_notice.h"

namespace qv::platform {

void show_system_fatal_notice(std::string_view, std::string_view) {}

}  // namespace qv::platform
