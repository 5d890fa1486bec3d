#pragma once
// A registered window class, unregistered when this object goes. Each object registers a class
// of its own name, so several backends in one process (tests) never collide.

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/win/windows_api.h"

namespace qv::shell::win32 {

class WindowClass {
 public:
  // `prefix` names the purpose, a unique number is appended. `style`: CS_* flags.
  static Result<WindowClass> register_class(std::wstring_view prefix, WNDPROC procedure,
                                            UINT style = 0, HICON icon = nullptr,
                                            HICON small_icon = nullptr);
  WindowClass(WindowClass&& other) noexcept;
  WindowClass& operator=(WindowClass&& other) noexcept;
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  ~WindowClass();

  const wchar_t* name() const { return name_.c_str(); }
  HINSTANCE instance() const { return instance_; }

 private:
  WindowClass(std::wstring name, HINSTANCE instance)
      : name_(std::move(name)), instance_(instance) {}
  void unregister();

  std::wstring name_;
  HINSTANCE instance_ = nullptr;
  bool registered_ = true;
};

// The module that holds our code (the executable, or a DLL linking this library).
HINSTANCE this_module();

// The last Windows error of the calling thread as "<what>: <system message> (os error N)".
std::string last_error_text(std::string_view what);

}  // namespace qv::shell::win32
