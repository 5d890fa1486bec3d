#include "launcher/entry.h"

#include <utility>

#include "launcher/single_launcher.h"
#include "server/startup.h"

namespace qv::launcher {

RunSeams production_seams() {
  return RunSeams{
      [](shell::assets::AssetTable assets) { return config::build_context(std::move(assets)); },
      &shell::make_platform_backend, &server::start_server_and_load_ui};
}

void run() {
  shell::use_platform_fatal_notice();
  // First of all: a second start must not build anything, clean the port up or start a server.
  auto first = claim_single_launcher(shell::command_line_args());
  run_with(production_seams(), std::move(first));
}

void launcher_main() {
  run();
}

}  // namespace qv::launcher
