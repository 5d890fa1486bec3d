#pragma once
// The launcher's process-wide state: the server slot and the quitting flag.

#include "server/quitting.h"        // IWYU pragma: export
#include "server/server_process.h"  // IWYU pragma: export
