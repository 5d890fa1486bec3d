#pragma once
// UTF-16 texts in CoTaskMemAlloc memory, the way COM hands strings across: a callee allocates
// every LPWSTR out-parameter, the caller frees it.

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "shell/win32/webview2_abi.h"

namespace qv::shell::win32 {

// A text an interface method gave us; freed with CoTaskMemFree.
class CoTaskText {
 public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  CoTaskText(CoTaskText&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  CoTaskText& operator=(CoTaskText&& other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  ~CoTaskText() { ::CoTaskMemFree(text_); }

  // For the out-parameter; frees what was held first.
  LPWSTR* put() {
    ::CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  bool has_value() const { return text_ != nullptr; }
  // The text, empty when the callee gave none.
  std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  LPWSTR text_ = nullptr;
};

// A copy of `text` for an out-parameter we answer; E_OUTOFMEMORY when there is no memory. The
// out-parameter is null on every failure.
inline HRESULT co_task_copy(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  if (!text.empty()) std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
  (*out)[text.size()] = L'\0';
  return S_OK;
}

}  // namespace qv::shell::win32
