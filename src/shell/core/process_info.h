#pragma once
// Facts about the running process and the user's folders. One implementation per OS.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace qv::shell::core {

// The running executable's path, fully resolved.
Result<std::filesystem::path> current_executable();
// The process's arguments as the operating system holds them, the program name first.
std::vector<std::string> os_command_line();
// The per-user folder for application data (the identifier's folder goes below it).
Result<std::filesystem::path> user_data_dir();
// The per-user folder for data that may be thrown away (the web engine's cache).
Result<std::filesystem::path> user_cache_dir();

}  // namespace qv::shell::core
