#pragma once
// Where the window saves what the user downloads or prints to a file: the user's Downloads
// folder (the desktop's XDG user folder), else ~/Downloads. Never the working folder, nor the
// home folder itself (where the desktop's user folders name the home folder, they mean "none").

#include <filesystem>

#include "base/result.h"

namespace qv::shell::gtk {

// The folder, made when missing (only for the user: 0700).
Result<std::filesystem::path> downloads_folder();

// Which folder that is, from the desktop's named Downloads folder (nullptr: none) and the
// absolute home folder.
std::filesystem::path downloads_folder_of(const char* named, const std::filesystem::path& home);

}  // namespace qv::shell::gtk
