#include <exception>

#include "launcher/entry.h"
#include "launcher/fatal.h"

int main() {
  try {
    qv::launcher::launcher_main();
  } catch (const std::exception& e) {
    qv::launcher::fatal_failure(e.what());
  } catch (...) {
    qv::launcher::fatal_failure("unknown exception");
  }
}
