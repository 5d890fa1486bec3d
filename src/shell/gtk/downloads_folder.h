#pragma once
// Where the window saves what the user downloads or prints to a file: the user's Downloads
// folder (the desktop's XDG user folder), else the home folder. Never the working folder.

#include <filesystem>

#include "base/result.h"

namespace qv::shell::gtk {

// The folder, made when the desktop names one that does not exist yet.
Result<std::filesystem::path> downloads_folder();

}  // namespace qv::shell::gtk
