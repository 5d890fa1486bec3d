#pragma once
// Where the web engine keeps what a user expects back at the next start (cookies, so kept logins
// stay; local storage; IndexedDB): one folder per application, $XDG_DATA_HOME/<identifier>/, the
// base of the application's logs too; and its cache in $XDG_CACHE_HOME/<identifier>/. Both are
// found the way the log folder is, never relative to the working folder.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

struct WebDataFolders {
  std::filesystem::path data;   // cookies.sqlite, local storage, IndexedDB, ...
  std::filesystem::path cache;  // the HTTP cache and other data that may be thrown away
};

// The folders of the application `identifier` (one folder name: no "/", not "." or "..").
Result<WebDataFolders> web_data_folders(std::string_view identifier);

// A data manager that keeps its data in `folders` (made if missing, for the user alone), cookies
// in an SQLite file there; one that SQLite finds broken is set aside first, with a warning on
// standard error, and the engine starts a new one.
Result<GObjectRef<WebKitWebsiteDataManager>> persistent_data_manager(const WebDataFolders& folders);

// The data manager of a web context that has no application to name its folders: it keeps
// nothing on disk.
GObjectRef<WebKitWebsiteDataManager> ephemeral_data_manager();

// The data manager for the application `identifier`: the persistent one, or, with a warning on
// standard error when its folders cannot be had, an ephemeral one (the pages still work, and
// what they keep lasts until the end of the run). Ephemeral without a warning for no identifier.
GObjectRef<WebKitWebsiteDataManager> data_manager_for(std::string_view identifier);

// The cookie file in the data folder.
std::filesystem::path cookie_file(const WebDataFolders& folders);

}  // namespace qv::shell::gtk
