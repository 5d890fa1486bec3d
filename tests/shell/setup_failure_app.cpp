// A shell application whose setup step fails; run by runtime_test as a child process.
#include "shell/app.h"
#include "shell/headless/headless_backend.h"
#include "support/real_context.h"

namespace {
qv::Result<void> failing_setup(qv::shell::App&) {
  return qv::fail("no tray for you");
}
}  // namespace

int main(int argc, char** argv) {
  using namespace qv::shell;
  set_command_line(argc, argv);
  AppBuilder builder = new_app_builder();
  set_setup_hook(builder, failing_setup);
  auto world = std::make_shared<headless::HeadlessWorld>();
  auto app = build_app(std::move(builder), qv::testing::real_context(),
                       std::make_unique<headless::HeadlessBackend>(world));
  if (!app) return 2;
  run_app(std::move(app).value());
}
