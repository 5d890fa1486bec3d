// The shell's backend on Windows.

#include "shell/app.h"
#include "shell/win32/win32_backend.h"

namespace qv::shell {

Result<std::unique_ptr<Backend>> make_platform_backend() {
  auto backend = win32::Win32Backend::create();
  if (!backend) return fail(backend.error().message);
  return std::unique_ptr<Backend>(std::move(backend).value());
}

}  // namespace qv::shell
