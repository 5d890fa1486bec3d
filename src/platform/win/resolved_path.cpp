/*
 * Resolves a path by opening it and asking the system for the final name of the open handle,
 * growing the buffer until the name fits. resolved_exe_path applies this to the executable's path.
 */
#include "platform/win/resolved_path.h"

#include <string>

#include "platform/paths.h"
#include "platform/win/unique_handle.h"
#include "platform/win/windows_api.h"

namespace qv::platform::win {

Result<std::filesystem::path, IoError> resolved_path(const std::filesystem::path& path) {
  // Access 0 with every sharing mode opens without reading and without blocking others. Backup
  // semantics lets folders be opened too.
  UniqueHandle handle(::CreateFileW(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return Unexpected{IoError::last_os_error()};
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), buffer.data(), size,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Zero means failure, reported with the system's last error.
    if (length == 0) return Unexpected{IoError::last_os_error()};
    // A length below the buffer size is the name's length without its NUL, so the name fit.
    if (length < size) {
      buffer.resize(length);
      return std::filesystem::path(std::move(buffer));
    }
    // Too small: the length needed, with the final NUL, came back.
    buffer.resize(length);
  }
}

Result<std::filesystem::path, IoError> resolved_exe_path() {
  auto exe = current_exe_path();
  if (!exe) return Unexpected{exe.error()};
  return resolved_path(exe.value());
}

}  // namespace qv::platform::win
