#include <algorithm>
#include <string>

#include "platform/paths.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"
#include "platform/windows_path_rules.h"

namespace qv::platform {
namespace {

// The longest path the system handles, in UTF-16 units.
constexpr DWORD kLongestPath = 32768;

}  // namespace

std::filesystem::path join_name(const std::filesystem::path& base, std::string_view name) {
  const std::wstring wide_name = win::to_wide(name);
  return win::from_units(winpath::join(win::as_units(base.native()), win::as_units(wide_name)));
}

std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path) {
  return win::from_units(winpath::strip_verbatim_prefix(win::as_units(path.native())));
}

std::string path_display_text(const std::filesystem::path& path) {
  return win::to_utf8(path.native());
}

bool path_exists(const std::filesystem::path& path) {
  // Opening without any access right reads the metadata and follows links; folders need the
  // backup flag to be opened at all.
  win::UniqueHandle handle(
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle.valid()) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle.get(), &info) != 0;
  }
  // A file the system holds open without sharing (a page file) still has its directory entry.
  return ::GetLastError() == ERROR_SHARING_VIOLATION &&
         ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<std::filesystem::path, IoError> current_exe_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return Unexpected{IoError::last_os_error()};
    if (length < size) {
      buffer.resize(length);
      return std::filesystem::path(std::move(buffer));
    }
    // Cut short: the name fills the whole buffer.
    if (size >= kLongestPath) return Unexpected{IoError::from_os(ERROR_INSUFFICIENT_BUFFER)};
    buffer.resize(std::min<DWORD>(size * 2, kLongestPath));
  }
}

std::string_view node_runtime_file_name() {
  return "node.exe";
}

}  // namespace qv::platform
