#pragma once
// Ending the server child that the launch stored in SERVER_PROCESS.

namespace qv::launcher {

// Takes the child out of SERVER_PROCESS under its lock, forces its end and releases it, all
// while holding the lock. A poisoned lock is released at once with the slot untouched; an empty
// slot means nothing to end. Waits for the lock, never for the process.
void end_server_child();

}  // namespace qv::launcher
