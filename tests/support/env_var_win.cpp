// The system's environment (what CreateProcessW hands on, what GetEnvironmentVariableW reads) and
// the C runtime's copy (what getenv reads) are changed together, as UTF-16.

#include <stdlib.h>

#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"
#include "support/env_var.h"

namespace qv::testing {

std::optional<std::string> get_env_var(const std::string& name) {
  const std::wstring wide_name = platform::win::to_wide(name);
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(length);
  return platform::win::to_utf8(value);
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = platform::win::to_wide(name);
  const std::wstring wide_value = value ? platform::win::to_wide(*value) : std::wstring();
  ::SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
  // "NAME=" removes the C runtime's copy.
  ::_wputenv((wide_name + L"=" + wide_value).c_str());
}

}  // namespace qv::testing
