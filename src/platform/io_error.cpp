/*
 * Gives an IoError's one text: its own text, or the system message with the number.
 */
#include "platform/io_error.h"

namespace qv::platform {

std::string io_error_text(const IoError& error) {
  if (error.os_code == 0) return error.own_text;
  return os_error_message(error.os_code) + " (os error " + std::to_string(error.os_code) + ")";
}

}  // namespace qv::platform
