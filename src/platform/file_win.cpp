/*
 * Windows file operations on HANDLEs kept as long long. create_file opens the file non-inheritable
 * and with full sharing. create_dir_all makes missing folders by recursion toward the root.
 * replace_file moves a file and replaces the target.
 */
#include "platform/file.h"
#include "platform/win/native_handle.h"
#include "platform/win/windows_api.h"

namespace qv::platform {

void FileHandle::close() {
  if (native_ >= 0) {
    ::CloseHandle(win::to_handle(native_));
    native_ = -1;
  }
}

Result<FileHandle, IoError> create_file(const std::filesystem::path& path) {
  // Not inheritable: a child gets its own duplicate, made for its start only.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // CREATE_ALWAYS makes a missing file and truncates an existing one; the share flags let others
  // read, write and delete it while it is open.
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &security, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Unexpected{IoError::last_os_error()};
  return FileHandle(win::from_handle(handle));
}

Result<void, IoError> create_dir_all(const std::filesystem::path& path) {
  // An empty path has no level to make, so it is reported as ERROR_PATH_NOT_FOUND.
  if (path.empty()) return Unexpected{IoError::from_os(ERROR_PATH_NOT_FOUND)};
  if (::CreateDirectoryW(path.c_str(), nullptr)) return {};
  DWORD error = ::GetLastError();
  // ERROR_PATH_NOT_FOUND means a folder above is missing: the parent is made first, then this
  // level is tried again.
  if (error == ERROR_PATH_NOT_FOUND) {
    const std::filesystem::path parent = path.parent_path();
    // A parent that is empty, or equal to the path as for a drive root, ends the recursion.
    if (parent.empty() || parent == path)
      return Unexpected{IoError::from_os(static_cast<int>(error))};
    if (auto made = create_dir_all(parent); !made) return made;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return {};
    error = ::GetLastError();
  }
  // An existing entry (a drive root refuses with access denied), or one that exists anyway.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // A folder that exists counts as success however the creation failed; any other entry there is
  // reported as ERROR_DIRECTORY.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return Unexpected{IoError::from_os(ERROR_DIRECTORY)};
  }
  return Unexpected{IoError::from_os(static_cast<int>(error))};
}

Result<void, IoError> replace_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  // MOVEFILE_REPLACE_EXISTING lets the move overwrite an existing `to`.
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Unexpected{IoError::last_os_error()};
  }
  return {};
}

}  // namespace qv::platform
