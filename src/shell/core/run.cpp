/*
 * Builds a runtime from the builder, the context and a backend. Its event loop then runs once, and
 * the exit code is either returned or used to end the process.
 */
#include <cstdio>
#include <cstdlib>

#include "shell/app.h"
#include "shell/core/runtime.h"

namespace qv::shell {

Result<std::unique_ptr<BuiltApp>> build_app(AppBuilder builder, shell::context::AppContext context,
                                            std::unique_ptr<Backend> backend) {
  auto rt = Runtime::create(std::move(builder), std::move(context), std::move(backend));
  if (!rt) return Unexpected{rt.error()};
  return std::make_unique<BuiltApp>(std::move(rt).value());
}

AppHandle get_app_handle(const BuiltApp& app) {
  return AppHandle(app.runtime());
}

int run_app_returning(std::unique_ptr<BuiltApp> app) {
  // Code 101 marks a missing app or runtime; it is the same code the runtime uses for fatal
  // failures.
  if (app == nullptr || app->runtime() == nullptr) return 101;
  std::shared_ptr<Runtime> rt = app->runtime();
  // The BuiltApp is dropped before the loop starts, so the local shared pointer and any handles
  // are what keep the runtime alive while it runs.
  app.reset();
  return rt->run();
}

void run_app(std::unique_ptr<BuiltApp> app) {
  const int code = run_app_returning(std::move(app));
  std::fflush(stdout);
  std::fflush(stderr);
  // std::exit ends the process here, without unwinding the callers' stacks.
  std::exit(code);
}

}  // namespace qv::shell
