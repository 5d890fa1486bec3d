/*
 * Gives the calling thread's Windows error and the system's wording of an error number, freed and
 * trimmed, as UTF-8.
 */
#include <memory>

#include "platform/io_error.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"

namespace qv::platform {
namespace {

// Frees the buffer FormatMessageW allocates under FORMAT_MESSAGE_ALLOCATE_BUFFER.
struct LocalFreer {
  void operator()(wchar_t* text) const { ::LocalFree(text); }
};

}  // namespace

IoError IoError::last_os_error() {
  return from_os(static_cast<int>(::GetLastError()));
}

std::string os_error_message(int code) {
  wchar_t* raw = nullptr;
  // With that flag the buffer argument receives a pointer to the new text, hence the address of
  // raw.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreer> text(raw);
  // A length of 0 means the system has no message for the code.
  if (length == 0 || !text) return "Unknown error";
  std::wstring_view message(text.get(), length);
  // The system's messages end with a line break (and some with a blank before it).
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'\t')) {
    message.remove_suffix(1);
  }
  return win::to_utf8(message);
}

}  // namespace qv::platform
