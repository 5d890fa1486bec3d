#pragma once
// Errors of operating-system calls, and their one text form for people.

#include <string>

namespace qv::platform {

struct IoError {
  // The operating system's error number (errno on POSIX, GetLastError on Windows); 0 for an
  // error of the platform layer's own, which `own_text` then describes.
  int os_code = 0;
  std::string own_text;

  static IoError from_os(int code) { return IoError{code, {}}; }
  static IoError own(std::string text) { return IoError{0, std::move(text)}; }
  // The calling thread's last operating-system error.
  static IoError last_os_error();

  friend bool operator==(const IoError&, const IoError&) = default;
};

// The text of an error number as the operating system words it.
std::string os_error_message(int code);

// "<system message> (os error N)" for an operating-system error; the own text alone otherwise.
std::string io_error_text(const IoError& error);

}  // namespace qv::platform
