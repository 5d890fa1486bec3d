#include "launcher/server_child.h"

#include "platform/process.h"
#include "server/server_process.h"

namespace qv::launcher {

void end_server_child() {
  auto slot = server::SERVER_PROCESS.lock();
  // A holder failed half-way: the slot may be half written, so it is left alone.
  if (slot.poisoned()) return;
  if (!slot->has_value()) return;
  platform::ChildProcess child = std::move(**slot);
  slot->reset();
  (void)platform::kill_process(child);
  // `child` is released here, while the lock is still held: its handles close, the process is
  // not waited for.
}

}  // namespace qv::launcher
