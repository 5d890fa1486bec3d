#pragma once
// The start-at-login entry on Windows: a value named after the application under the Run key,
// the local machine's, or the current user's when the machine's refuses access. How the key is
// opened is a parameter, so that tests can make the machine's key refuse (Wine never does).

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/win/windows_api.h"
#include "shell/plugins/autostart_entry.h"

namespace qv::shell::plugins::autostart::run_key {

inline constexpr std::wstring_view kRunKeyPath =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Opens (with `create`: creates when missing) the Run key under `root` with `access`; a registry
// status as RegCreateKeyExW and RegOpenKeyExW give it.
using OpenRunKey = LSTATUS (*)(HKEY root, REGSAM access, bool create, HKEY* key);
LSTATUS open_system_run_key(HKEY root, REGSAM access, bool create, HKEY* key);

// The value's data: the executable in quotes (a path with blanks must not be split), then each
// argument, quoted where the C runtime's splitting needs it.
Result<std::wstring> value_data(const Entry& entry);

Result<void> enable(const Entry& entry, OpenRunKey open);
Result<void> disable(std::string_view app_name, OpenRunKey open);
// True when either key holds the value.
Result<bool> is_enabled(std::string_view app_name, OpenRunKey open);

}  // namespace qv::shell::plugins::autostart::run_key
