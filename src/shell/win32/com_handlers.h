#pragma once
// The COM objects that we hand to the engine: completion and event handlers that run a
// std::function, and the environment options. The engine may hold them on any thread and
// releases them when it is done, so the count is atomic and the last Release deletes.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/win32/co_task_text.h"
#include "shell/win32/com_ref.h"
#include "shell/win32/webview2_abi.h"

namespace qv::shell::win32 {

// IUnknown for an object that implements one interface I (and IUnknown through it). Created with
// one reference, which make_com_object hands to a ComRef.
template <class I>
class ComObject : public I {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, InterfaceId<IUnknown>::value) || IsEqualIID(iid, InterfaceId<I>::value)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return count_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  // After the interface's slots in the vtable, so the interface's layout is untouched.
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> count_{1};
};

template <class T, class... Args>
ComRef<T> make_com_object(Args&&... args) {
  return ComRef<T>::adopt(new T(std::forward<Args>(args)...));
}

// A handler interface (one Invoke method) that runs a function. An exception thrown by the
// function ends the program: it must never unwind through the engine's frames.
template <class I, class Method = decltype(&I::Invoke)>
class FunctionHandler;

template <class I, class C, class... Args>
class FunctionHandler<I, HRESULT (C::*)(Args...)> final : public ComObject<I> {
 public:
  using Function = std::function<HRESULT(Args...)>;
  explicit FunctionHandler(Function function) : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) noexcept override {
    return function_ ? function_(args...) : S_OK;
  }

 private:
  Function function_;
};

// e.g. make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
//          [](HRESULT error, LPCWSTR json) { ...; return S_OK; });
template <class I, class F>
ComRef<I> make_handler(F&& function) {
  return make_com_object<FunctionHandler<I>>(
      typename FunctionHandler<I>::Function(std::forward<F>(function)));
}

// The options the environment is created with. TargetCompatibleBrowserVersion always answers a
// version (the engine refuses a null one): the oldest runtime our declarations need, unless one
// was put.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions() = default;
  explicit EnvironmentOptions(std::wstring additional_browser_arguments)
      : additional_browser_arguments_(std::move(additional_browser_arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return co_task_copy(additional_browser_arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    additional_browser_arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return co_task_copy(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return co_task_copy(target_compatible_browser_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_compatible_browser_version_ = value && *value ? value : kMinimumRuntimeVersion;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = allow_single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    allow_single_sign_on_ = allow;
    return S_OK;
  }

 private:
  std::wstring additional_browser_arguments_;
  std::wstring language_;
  std::wstring target_compatible_browser_version_ = kMinimumRuntimeVersion;
  BOOL allow_single_sign_on_ = FALSE;
};

}  // namespace qv::shell::win32
