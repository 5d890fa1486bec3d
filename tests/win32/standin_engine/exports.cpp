// The two entry points a host may look for: the runtime client DLL's (what our lookup calls) and
// the SDK loader's, so that a copy of this DLL named WebView2Loader.dll beside a program stands in
// for the loader too.

#include <string>

#include "environment.h"
#include "json_text.h"
#include "platform/win/wide_text.h"
#include "record.h"

using qv::shell::win32::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using qv::shell::win32::ICoreWebView2EnvironmentOptions;

namespace {

// Which copy of the engine was called, and how: a test tells an installed runtime from a fixed
// one by the folder and the runtime type.
void record_entry(const char* export_name, int runtime_type) {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&record_entry)), &module);
  wchar_t path[MAX_PATH * 2];
  const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH * 2);
  qv::standin::Record::instance().add(
      qv::standin::JsonLine("entry")
          .text("export", export_name)
          .number("runtime_type", runtime_type)
          .text("dll", qv::platform::win::to_utf8(std::wstring_view(path, length)))
          .str());
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool /*use_custom_loader*/, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  record_entry("CreateWebViewEnvironmentWithOptionsInternal", runtime_type);
  if (runtime_type != 0 && runtime_type != 1) return E_INVALIDARG;
  return qv::standin::start_environment(user_data_folder, options, handler);
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR /*browser_executable_folder*/, PCWSTR user_data_folder,
    ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  record_entry("CreateCoreWebView2EnvironmentWithOptions", -1);
  return qv::standin::start_environment(user_data_folder, options, handler);
}
