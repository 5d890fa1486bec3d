#include <exception>

#include "launcher/entry.h"
#include "launcher/fatal.h"
#include "platform/end_signals.h"

int main() {
  // Before anything else: an end asked for during start-up must go through Quit as well. (On
  // POSIX the program's loader has held them already, before any library's initialiser.)
  qv::platform::hold_end_signals();
  try {
    qv::launcher::launcher_main();
  } catch (const std::exception& e) {
    qv::launcher::fatal_failure(e.what());
  } catch (...) {
    qv::launcher::fatal_failure("unknown exception");
  }
}
