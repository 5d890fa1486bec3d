#include "launcher/entry.h"

#include <utility>

#include "server/startup.h"

namespace qv::launcher {

RunSeams production_seams() {
  return RunSeams{
      [](shell::assets::AssetTable assets) { return config::build_context(std::move(assets)); },
      &shell::make_platform_backend, &server::start_server_and_load_ui};
}

void run() {
  run_with(production_seams());
}

void launcher_main() {
  run();
}

}  // namespace qv::launcher
