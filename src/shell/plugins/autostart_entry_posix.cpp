// XDG autostart: "<app_name>.desktop" in $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "shell/plugins/autostart_entry.h"
#include "shell/plugins/desktop_entry.h"

namespace qv::shell::plugins::autostart {
namespace {

namespace fs = std::filesystem;

// HOME is used only when it is an absolute path; otherwise the home folder comes from the password
// database entry for the real user id.
Result<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return fs::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return fs::path(pw->pw_dir);
  }
  return fail("cannot find the home folder");
}

Result<fs::path> autostart_dir() {
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return fs::path(xdg) / "autostart";
  }
  auto home = home_dir();
  if (!home) return Unexpected{home.error()};
  // For example, HOME=/home/u with no absolute XDG_CONFIG_HOME gives /home/u/.config/autostart.
  return *home / ".config" / "autostart";
}

Result<fs::path> entry_path(std::string_view app_name) {
  // Refuses names that contain '/' or are "." or "..", so the entry file stays directly inside the
  // autostart folder; "../x" would otherwise name a file outside it.
  if (app_name.empty() || app_name.find('/') != std::string_view::npos || app_name == "." ||
      app_name == "..") {
    return fail("invalid application name for an autostart entry");
  }
  auto dir = autostart_dir();
  if (!dir) return Unexpected{dir.error()};
  return *dir / (std::string(app_name) + ".desktop");
}

// For Entry{"demo", "/opt/demo app", {"--hidden"}} the Exec line is "/opt/demo app" --hidden: only
// the path holds a reserved space, so only the path is quoted.
std::string entry_text(const Entry& entry) {
  using desktop_entry::escape_string_value;
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + escape_string_value(entry.app_name) + "\n";
  text += "Comment=Starts " + escape_string_value(entry.app_name) + " at login\n";
  text += "Exec=" + desktop_entry::exec_value(entry.executable.string(), entry.args) + "\n";
  text += "StartupNotify=false\nTerminal=false\n";
  return text;
}

std::string describe(const std::error_code& ec) {
  return ec.message();
}

}  // namespace

Result<void> enable(const Entry& entry) {
  auto path = entry_path(entry.app_name);
  if (!path) return Unexpected{path.error()};
  std::error_code ec;
  // Succeeds when the folders already exist.
  fs::create_directories(path->parent_path(), ec);
  if (ec) return fail("cannot create " + path->parent_path().string() + ": " + describe(ec));
  // Written beside the entry and renamed over it, so a launcher never reads half an entry.
  fs::path temp = *path;
  // The temporary file is "<name>.desktop.tmp" in the same folder, so the rename stays within one
  // file system.
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + temp.string() + ": " + std::strerror(errno));
    out << entry_text(entry);
    // Closing flushes the text, and a failed write or close leaves the stream failed. The next
    // check catches this and removes the partial temporary file.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return fail("cannot write " + temp.string());
    }
  }
  // The rename replaces any entry that is already there.
  fs::rename(temp, *path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail("cannot write " + path->string() + ": " + describe(ec));
  }
  return {};
}

Result<void> disable(std::string_view app_name) {
  auto path = entry_path(app_name);
  if (!path) return Unexpected{path.error()};
  std::error_code ec;
  // Removing a file that is not there sets no error, so disabling twice succeeds.
  fs::remove(*path, ec);
  if (ec) return fail("cannot remove " + path->string() + ": " + describe(ec));
  return {};
}

Result<bool> is_enabled(std::string_view app_name) {
  auto path = entry_path(app_name);
  if (!path) return Unexpected{path.error()};
  std::error_code ec;
  // A missing entry or folder reads as disabled rather than as an error, and a path that exists
  // but is not a regular file also reads false.
  bool present = fs::is_regular_file(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return fail("cannot read " + path->string() + ": " + describe(ec));
  }
  return present;
}

}  // namespace qv::shell::plugins::autostart
