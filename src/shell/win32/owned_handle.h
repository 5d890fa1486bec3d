#pragma once
// Ownership of a user-interface handle (window, icon, menu): freed once, by the function that
// frees that kind of handle, when the owner is released.

#include <utility>

#include "platform/win/windows_api.h"

namespace qv::shell::win32 {

template <class Handle, auto Free>
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(Handle handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  explicit operator bool() const { return handle_ != nullptr; }
  Handle get() const { return handle_; }
  Handle release() { return std::exchange(handle_, nullptr); }
  void reset(Handle handle = nullptr) {
    if (handle_ != nullptr) Free(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

using OwnedIcon = OwnedHandle<HICON, &::DestroyIcon>;
using OwnedMenu = OwnedHandle<HMENU, &::DestroyMenu>;
using OwnedWindow = OwnedHandle<HWND, &::DestroyWindow>;
using OwnedBitmap = OwnedHandle<HBITMAP, &::DeleteObject>;

}  // namespace qv::shell::win32
