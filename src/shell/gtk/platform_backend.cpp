// The shell's backend on Linux.

#include "shell/app.h"
#include "shell/gtk/gtk_backend.h"

namespace qv::shell {

Result<std::unique_ptr<Backend>> make_platform_backend() {
  auto dir = gtk::find_web_extension_dir();
  if (!dir) return fail(dir.error().message);
  auto backend = gtk::GtkBackend::create(*dir);
  if (!backend) return fail(backend.error().message);
  return std::unique_ptr<Backend>(std::move(backend).value());
}

}  // namespace qv::shell
