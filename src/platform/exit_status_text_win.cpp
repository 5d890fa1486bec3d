#include <cstdio>

#include "platform/exit_status_text.h"

namespace qv::platform {

std::string exit_status_text(const ExitStatus& status) {
  if (!status.code) return "an unknown status";
  // Exceptions and other system statuses read as NTSTATUS values (0xC0000005 and the like).
  const auto value = static_cast<unsigned int>(*status.code);
  if (value >= 0x10000U) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", value);
    return "exit code " + std::string(hex);
  }
  return "exit code " + std::to_string(*status.code);
}

}  // namespace qv::platform
