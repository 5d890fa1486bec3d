/*
 * Builds a script that replaces the current document with the shared error page, filled with a
 * fixed message about the engine, the log folder's display text and the package version.
 */
#include "launcher/engine_failure_page.h"

#include <string_view>

#include "platform/paths.h"
#include "server/error_page.h"

namespace qv::launcher {

namespace {

constexpr std::string_view kEngineFailureMessage =
    "The window's web engine stopped twice in a row, the second time right after it had been "
    "started again. Try again loads the page once more; if this keeps happening, close other "
    "programs to free memory or restart the computer.";

}  // namespace

std::string engine_failure_page_script(const shell::App& app) {
  const auto log_dir = shell::resolve_app_log_dir(app);
  // A log folder that cannot be resolved gives an empty text instead of failing the page.
  const std::string log_text = log_dir ? platform::path_display_text(*log_dir) : std::string();
  const std::string page =
      server::error_page_html(kEngineFailureMessage, log_text, shell::package_version(app));
  return "document.open(); document.write('" + server::escape_js_string(page) +
         "'); document.close();";
}

}  // namespace qv::launcher
