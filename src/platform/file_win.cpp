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
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &security, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Unexpected{IoError::last_os_error()};
  return FileHandle(win::from_handle(handle));
}

}  // namespace qv::platform
