// The per-user application data folder: the known folder for local application data.

#include <memory>

#include "platform/io_error.h"
#include "platform/win/windows_api.h"
#include "shell/core/process_info.h"

// clang-format off
#include <objbase.h>
#include <shlobj.h>
// clang-format on

namespace qv::shell::core {
namespace {

struct TaskMemFree {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

}  // namespace

Result<std::filesystem::path> user_data_dir() {
  wchar_t* raw = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  // The folder text is the caller's to free even when the call fails.
  const std::unique_ptr<wchar_t, TaskMemFree> owned(raw);
  if (FAILED(hr) || owned == nullptr) {
    return fail("cannot find the local application data folder: " +
                platform::io_error_text(platform::IoError::from_os(static_cast<int>(hr))));
  }
  return std::filesystem::path(owned.get());
}

Result<std::filesystem::path> user_cache_dir() {
  // Windows keeps caches in the same local (not roaming) folder.
  return user_data_dir();
}

}  // namespace qv::shell::core
