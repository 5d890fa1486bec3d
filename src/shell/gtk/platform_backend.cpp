// The shell's backend on Linux.

#include "platform/fatal_notice.h"
#include "shell/app.h"
#include "shell/gtk/fatal_dialog.h"
#include "shell/gtk/gtk_backend.h"

namespace qv::shell {

// Fails with the message alone when the web extension folder cannot be found, since the GTK
// backend is created with that folder.
Result<std::unique_ptr<Backend>> make_platform_backend() {
  auto dir = gtk::find_web_extension_dir();
  if (!dir) return fail(dir.error().message);
  auto backend = gtk::GtkBackend::create(*dir);
  if (!backend) return fail(backend.error().message);
  return std::unique_ptr<Backend>(std::move(backend).value());
}

// From here on, fatal notices are shown through the GTK fatal dialog.
void use_platform_fatal_notice() {
  platform::set_fatal_notice_shower(&gtk::show_fatal_dialog);
}

}  // namespace qv::shell
