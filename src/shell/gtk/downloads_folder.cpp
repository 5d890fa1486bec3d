#include "shell/gtk/downloads_folder.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

namespace qv::shell::gtk {

Result<std::filesystem::path> downloads_folder() {
  const gchar* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (named != nullptr && g_path_is_absolute(named)) {
    if (g_mkdir_with_parents(named, 0700) != 0) {
      return fail(std::string("cannot make the folder ") + named + ": " + std::strerror(errno));
    }
    return std::filesystem::path(named);
  }
  const gchar* home = g_get_home_dir();
  if (home == nullptr || !g_path_is_absolute(home)) return fail("the home folder is unknown");
  return std::filesystem::path(home);
}

}  // namespace qv::shell::gtk
