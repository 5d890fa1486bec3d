// Holds the end signals from the moment the program is loaded, before any library's
// initialiser runs (some start threads of their own there), rather than from main: the loader
// takes tens of milliseconds on a busy machine. An object of the program's alone (see
// CMakeLists.txt): a test program that linked it would hold the signals for good.

#include "platform/end_signals.h"

namespace {

void hold_at_load(int, char**, char**) {
  qv::platform::hold_end_signals();
}

// Run by the loader before the initialisers of every library, the C++ runtime's too.
__attribute__((section(".preinit_array"), used)) void (*const kHoldAtLoad)(int, char**,
                                                                           char**) = &hold_at_load;

}  // namespace
