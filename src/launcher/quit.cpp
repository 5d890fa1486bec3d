#include "launcher/quit.h"

#include "launcher/server_child.h"
#include "server/quitting.h"

namespace qv::launcher {

void quit_application(const shell::AppHandle& app) {
  // The flag comes first: a close request handled before the loop ends must go through.
  server::QUITTING.store(true);
  // Left running, the server would hold port 3000 and its log files open until the next start
  // force-ends it, possibly in the middle of a write.
  end_server_child();
  shell::exit_app(app, 0);
}

}  // namespace qv::launcher
