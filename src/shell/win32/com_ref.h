#pragma once
// Ownership of COM interface pointers: one reference, released when the owner goes, so that no
// path of the backend leaks an engine object or releases one twice.

#include <type_traits>
#include <utility>

#include "shell/win32/webview2_abi.h"

namespace qv::shell::win32 {

// The interface identifier of T: its kIid, or the identifier of a system interface we name here.
template <class T>
struct InterfaceId {
  static constexpr const GUID& value = T::kIid;
};
template <>
struct InterfaceId<IUnknown> {
  static constexpr GUID value = {
      0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
};
template <>
struct InterfaceId<IStream> {
  static constexpr GUID value = {
      0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
};
template <>
struct InterfaceId<ISequentialStream> {
  static constexpr GUID value = {
      0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
};

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds (a creation function's, an out-parameter's).
  static ComRef adopt(T* pointer) { return ComRef(pointer); }
  // Takes a reference of its own (a parameter the callee only borrows).
  static ComRef retain(T* pointer) {
    if (pointer) pointer->AddRef();
    return ComRef(pointer);
  }

  ComRef(const ComRef& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  // An object's reference as one of the interfaces it derives from.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComRef(ComRef<U> other) noexcept : pointer_(other.detach()) {}  // NOLINT: implicit by design
  ComRef& operator=(ComRef other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComRef() { reset(); }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  void reset() {
    if (T* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  // Releases what is held and owns `pointer`'s existing reference instead.
  void attach(T* pointer) { *this = adopt(pointer); }
  // Hands the reference to the caller (e.g. to an out-parameter); nothing is released.
  [[nodiscard]] T* detach() { return std::exchange(pointer_, nullptr); }
  // For an out-parameter that receives a new reference: releases what is held first.
  T** put() {
    reset();
    return &pointer_;
  }

  // The same object as another interface; empty when the object does not implement it.
  template <class U>
  ComRef<U> query() const {
    U* other = nullptr;
    if (!pointer_ ||
        FAILED(pointer_->QueryInterface(InterfaceId<U>::value, reinterpret_cast<void**>(&other)))) {
      return {};
    }
    return ComRef<U>::adopt(other);
  }

 private:
  explicit ComRef(T* pointer) : pointer_(pointer) {}
  T* pointer_ = nullptr;
};

}  // namespace qv::shell::win32
