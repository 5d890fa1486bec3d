#include <cerrno>
#include <cstring>

#include "platform/io_error.h"

namespace qv::platform {

IoError IoError::last_os_error() {
  return from_os(errno);
}

std::string os_error_message(int code) {
  char buffer[256] = {};
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string("Unknown error");
}

}  // namespace qv::platform
