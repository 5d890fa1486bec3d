#pragma once
// The operating system's start-at-login entry for the application. One implementation per OS:
// autostart_entry_posix.cpp writes an XDG autostart desktop entry; Windows uses the Run key.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::shell::plugins::autostart {

struct Entry {
  std::string app_name;  // the package name; names the entry
  std::filesystem::path executable;
  std::vector<std::string> args;
};

Result<void> enable(const Entry& entry);
// Succeeds when there was no entry.
Result<void> disable(std::string_view app_name);
Result<bool> is_enabled(std::string_view app_name);

}  // namespace qv::shell::plugins::autostart
