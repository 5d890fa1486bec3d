// The two entry points a host may look for: the runtime client DLL's (what our lookup calls) and
// the SDK loader's, so that a copy of this DLL named WebView2Loader.dll beside a program stands in
// for the loader too.

#include "environment.h"

using qv::shell::win32::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using qv::shell::win32::ICoreWebView2EnvironmentOptions;

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool /*use_custom_loader*/, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (runtime_type != 0 && runtime_type != 1) return E_INVALIDARG;
  return qv::standin::start_environment(user_data_folder, options, handler);
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR /*browser_executable_folder*/, PCWSTR user_data_folder,
    ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return qv::standin::start_environment(user_data_folder, options, handler);
}
