#pragma once
// Native path operations with the launcher's rules. On Windows they follow windows_path_rules.h;
// on POSIX paths have no verbatim form and names are joined with "/".

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

// `name` joined onto `base` by the platform's join rule.
std::filesystem::path join_name(const std::filesystem::path& base, std::string_view name);

// The path without the Windows verbatim prefix; a copy of the path where it has none.
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);

// The path as UTF-8 text; what cannot be shown as Unicode becomes U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

// True when the metadata of the path can be read, links followed; every error counts as absent.
bool path_exists(const std::filesystem::path& path);

// The running executable's path as the system reports it, not canonicalised.
Result<std::filesystem::path, IoError> current_exe_path();

// The file name of the Node.js runtime under "bin": "node" on POSIX, "node.exe" on Windows.
std::string_view node_runtime_file_name();

}  // namespace qv::platform
