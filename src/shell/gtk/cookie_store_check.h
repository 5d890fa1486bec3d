#pragma once
// A cookie file that SQLite cannot use is never replaced by the web engine: it fails to open it
// at every start, and no login is kept again. Checked before the engine opens it, a broken one
// is moved aside, so that the engine starts a new file and the old one stays for a look.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace qv::shell::gtk {

struct SetAsideCookieFile {
  std::filesystem::path aside;  // where the broken file is now
  std::string damage;           // what SQLite found
};

// Runs SQLite's quick check on the cookie file `file`. When it finds no database or a damaged
// one, moves the file and its journal files aside as "<name>.corrupt-<UTC time>" (a number
// added when that is taken) and says where. Nothing for a sound file, a missing one, or one
// that cannot be checked now (busy, unreadable): those stay as they are. An error when a broken
// file could not be moved.
Result<std::optional<SetAsideCookieFile>> set_aside_broken_cookie_file(
    const std::filesystem::path& file);

}  // namespace qv::shell::gtk
