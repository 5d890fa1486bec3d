/*
 * Finds the per-application data and cache folders under the user's data and cache folders and
 * builds the web engine's data manager on them. web_data_folders checks the identifier and joins
 * it to both base folders. persistent_data_manager makes those folders, sets aside a broken cookie
 * file, and then points the cookie manager at that file. data_manager_for chains these steps and
 * falls back to an ephemeral manager on any error.
 */
#include "shell/gtk/web_data_folders.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "shell/core/process_info.h"
#include "shell/gtk/cookie_store_check.h"

namespace qv::shell::gtk {
namespace {

bool one_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

Result<void> make_private_folder(const std::filesystem::path& folder) {
  // A folder that already exists counts as success, and mode 0700 applies only to folders made
  // here.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return fail("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
  }
  return {};
}

// Before the engine opens the file: one it cannot use would never be replaced.
void keep_cookie_file_usable(const std::filesystem::path& file) {
  // There are three outcomes: an error, which only warns; a record of a file moved aside; or none,
  // when nothing was moved.
  auto aside = set_aside_broken_cookie_file(file);
  if (!aside) {
    g_printerr("Warning: logins will not be kept: %s\n", aside.error().message.c_str());
  } else if (*aside) {
    g_printerr(
        "Warning: the cookie file %s was damaged (%s); it was moved aside as %s and a new "
        "one is started, so earlier logins are gone\n",
        file.c_str(), (*aside)->damage.c_str(), (*aside)->aside.c_str());
  }
}

}  // namespace

Result<WebDataFolders> web_data_folders(std::string_view identifier) {
  if (!one_folder_name(identifier)) {
    return fail("the application identifier \"" + std::string(identifier) +
                "\" cannot name a folder");
  }
  auto data = core::user_data_dir();
  if (!data) return Unexpected{data.error()};
  auto cache = core::user_cache_dir();
  if (!cache) return Unexpected{cache.error()};
  const std::string name(identifier);
  // For the identifier "app" this gives <data dir>/app and <cache dir>/app.
  return WebDataFolders{*data / name, *cache / name};
}

std::filesystem::path cookie_file(const WebDataFolders& folders) {
  return folders.data / "cookies.sqlite";
}

Result<GObjectRef<WebKitWebsiteDataManager>> persistent_data_manager(
    const WebDataFolders& folders) {
  // Both folders exist before the engine is given them.
  if (auto made = make_private_folder(folders.data); !made) return Unexpected{made.error()};
  if (auto made = make_private_folder(folders.cache); !made) return Unexpected{made.error()};
  auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(
      webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                      "base-cache-directory", folders.cache.c_str(), nullptr));
  // The check runs before the file is handed to the cookie manager below.
  keep_cookie_file_usable(cookie_file(folders));
  // Without a file the engine keeps cookies in memory only, and every login ends with the run.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookie_file(folders).c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

GObjectRef<WebKitWebsiteDataManager> ephemeral_data_manager() {
  return GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
}

GObjectRef<WebKitWebsiteDataManager> data_manager_for(std::string_view identifier) {
  // No identifier means no folder to name, so this falls back without a warning.
  if (identifier.empty()) return ephemeral_data_manager();
  auto folders = web_data_folders(identifier);
  // A bad identifier or an unreachable base folder takes the same warning path as a folder that
  // cannot be made.
  auto manager = folders
                     ? persistent_data_manager(*folders)
                     : Result<GObjectRef<WebKitWebsiteDataManager>>(Unexpected{folders.error()});
  if (manager) return std::move(manager).value();
  g_printerr("Warning: logins and page data will not be kept: %s\n",
             manager.error().message.c_str());
  return ephemeral_data_manager();
}

}  // namespace qv::shell::gtk
