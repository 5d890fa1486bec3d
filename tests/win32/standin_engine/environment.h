#pragma once
// The stand-in's environment: makes controllers (each with its web view) for host windows and
// the response objects the host answers resource requests with.

#include <memory>
#include <string>

#include "event_list.h"
#include "web_objects.h"

namespace qv::standin {

class StandinEnvironment final : public ComObject<ICoreWebView2Environment> {
 public:
  StandinEnvironment(std::shared_ptr<UiQueue> queue, std::wstring version)
      : queue_(std::move(queue)), version_(std::move(version)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler* h, EventRegistrationToken* t) override {
    return new_version_available_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken t) override {
    return new_version_available_.remove(t);
  }

 private:
  std::shared_ptr<UiQueue> queue_;
  std::wstring version_;
  EventList<ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_available_;
};

// Both exports end here: checks what the engine checks, then answers with an environment from
// the calling thread's message loop.
HRESULT start_environment(PCWSTR user_data_folder, IUnknown* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace qv::standin
