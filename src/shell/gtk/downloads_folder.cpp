/*
 * Chooses the folder downloads go to and makes it: the desktop's named Downloads folder when it is
 * absolute and not the home folder itself, else home/Downloads.
 */
#include "shell/gtk/downloads_folder.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace qv::shell::gtk {
namespace {

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  // When either path is missing, equivalent reports an error and gives false, so the lexical test
  // still matches forms such as "/home/u" and "/home/u/".
  return std::filesystem::equivalent(a, b, error) ||
         a.lexically_normal() / "" == b.lexically_normal() / "";
}

}  // namespace

std::filesystem::path downloads_folder_of(const char* named, const std::filesystem::path& home) {
  if (named != nullptr && g_path_is_absolute(named) && !same_folder(named, home)) return named;
  return home / "Downloads";
}

Result<std::filesystem::path> downloads_folder() {
  const gchar* home = g_get_home_dir();
  if (home == nullptr || !g_path_is_absolute(home)) return fail("the home folder is unknown");
  const std::filesystem::path folder =
      downloads_folder_of(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), home);
  // An existing folder also gives 0; the 0700 mode applies only to folders made here.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return fail("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
  }
  return folder;
}

}  // namespace qv::shell::gtk
