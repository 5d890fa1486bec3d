/*
 * Registers Win32 window classes under names made unique by a counter shared by every call, and
 * unregisters each class when the object holding it goes. Moving passes the registration on and
 * clears the source's flag, so only one object ever unregisters a given class. Also finds the
 * module holding this code and turns the thread's last Windows error into text.
 */
#include "shell/win32/window_class.h"

#include <atomic>
#include <utility>

#include "platform/io_error.h"

namespace qv::shell::win32 {

HINSTANCE this_module() {
  HMODULE module = nullptr;
  // The address of a function of ours names the module that contains it.
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

std::string last_error_text(std::string_view what) {
  // Read first, before any other call can overwrite the thread's error code.
  const DWORD code = ::GetLastError();
  return std::string(what) + ": " +
         platform::io_error_text(platform::IoError::from_os(static_cast<int>(code)));
}

Result<WindowClass> WindowClass::register_class(std::wstring_view prefix, WNDPROC procedure,
                                                UINT style, HICON icon, HICON small_icon) {
  // Atomic, so concurrent registrations still get distinct numbers: prefix L"window" gives
  // "window.1", then "window.2".
  static std::atomic<unsigned> next{1};
  std::wstring name(prefix);
  name += L'.';
  name += std::to_wstring(next.fetch_add(1));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = this_module();
  wc.hIcon = icon;
  wc.hIconSm = small_icon;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name.c_str();
  if (::RegisterClassExW(&wc) == 0) return fail(last_error_text("cannot register a window class"));
  // The private constructor leaves registered_ true, so this object owns the unregistration.
  return WindowClass(std::move(name), wc.hInstance);
}

WindowClass::WindowClass(WindowClass&& other) noexcept
    : name_(std::move(other.name_)),
      instance_(other.instance_),
      registered_(std::exchange(other.registered_, false)) {}

WindowClass& WindowClass::operator=(WindowClass&& other) noexcept {
  if (this != &other) {
    // Gives up this object's own class before taking over the other's.
    unregister();
    name_ = std::move(other.name_);
    instance_ = other.instance_;
    registered_ = std::exchange(other.registered_, false);
  }
  return *this;
}

WindowClass::~WindowClass() {
  unregister();
}

void WindowClass::unregister() {
  if (!registered_) return;
  // Cleared first, so a second call, as from the destructor after a move-assign, does nothing.
  registered_ = false;
  ::UnregisterClassW(name_.c_str(), instance_);
}

}  // namespace qv::shell::win32
