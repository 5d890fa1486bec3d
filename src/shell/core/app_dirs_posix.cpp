// XDG base directories: $XDG_DATA_HOME, else ~/.local/share; $XDG_CACHE_HOME, else ~/.cache.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/core/process_info.h"

namespace qv::shell::core {

namespace {

// An XDG base folder: the variable's value, else `fallback` below the home folder. A relative
// value is invalid by the base-directory rules and is ignored.
Result<std::filesystem::path> base_dir(const char* variable, const std::filesystem::path& fallback,
                                       const char* what) {
  if (const char* xdg = std::getenv(variable); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  std::filesystem::path home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  } else {
    return fail(std::string("cannot find the home folder for the ") + what);
  }
  return home / fallback;
}

}  // namespace

Result<std::filesystem::path> user_data_dir() {
  return base_dir("XDG_DATA_HOME", std::filesystem::path(".local") / "share", "user data folder");
}

Result<std::filesystem::path> user_cache_dir() {
  return base_dir("XDG_CACHE_HOME", ".cache", "user cache folder");
}

}  // namespace qv::shell::core
