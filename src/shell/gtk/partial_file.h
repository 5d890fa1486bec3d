#pragma once
// A download's bytes go to a partial file of its own in the target folder and take their name
// only once complete, without ever replacing a file: a name taken in the meantime gets the next
// free number.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace qv::shell::gtk {

// Makes a new, empty, hidden file for the bytes of `name` in `folder` (".NAME.XXXXXX.part"),
// created exclusively, so that no other file is ever written through it.
Result<std::filesystem::path> reserve_partial_file(const std::filesystem::path& folder,
                                                   const std::string& name);

// Gives the complete `partial` file the first free name of numbered_name(name, 0, 1, ...) in
// `folder`, atomically and without replacing anything; returns the path it now has. On failure
// `partial` is left where it was.
Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& partial,
                                                const std::filesystem::path& folder,
                                                const std::string& name);

}  // namespace qv::shell::gtk
