#pragma once
// The program's entry: the real application context, the platform's shell backend and the real
// start-up thread. Built into the executable only, so tests never link a GUI toolkit.

#include "launcher/run.h"

namespace qv::launcher {

RunSeams production_seams();
[[noreturn]] void run();
// Calls run and does nothing else.
[[noreturn]] void launcher_main();

}  // namespace qv::launcher
