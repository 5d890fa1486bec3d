// XDG base directories: $XDG_DATA_HOME, else ~/.local/share.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/core/process_info.h"

namespace qv::shell::core {

Result<std::filesystem::path> user_data_dir() {
  // A relative value is invalid by the base-directory rules and is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  std::filesystem::path home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  } else {
    return fail("cannot find the home folder for the user data folder");
  }
  return home / ".local" / "share";
}

}  // namespace qv::shell::core
