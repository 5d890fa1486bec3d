#pragma once
// The stand-in's web view: no HTML engine, but the behaviour the launcher depends on. It loads
// documents (own-origin ones through WebResourceRequested, server pages over real TCP, written
// strings), raises the navigation events in the engine's order from the UI thread's message
// loop, carries out the scripts the launcher sends to change the page, passes web messages both
// ways and records every request.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_list.h"
#include "web_objects.h"

namespace qv::standin {

class Settings final : public ComObject<ICoreWebView2Settings> {
 public:
#define QV_STANDIN_SETTING(Name, initial)                      \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    if (!value) return E_POINTER;                              \
    *value = Name##_;                                          \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    Name##_ = value ? TRUE : FALSE;                            \
    record(#Name, value != FALSE);                             \
    return S_OK;                                               \
  }                                                            \
                                                               \
 private:                                                      \
  BOOL Name##_ = initial;                                      \
                                                               \
 public:
  QV_STANDIN_SETTING(IsScriptEnabled, TRUE)
  QV_STANDIN_SETTING(IsWebMessageEnabled, TRUE)
  QV_STANDIN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
  QV_STANDIN_SETTING(IsStatusBarEnabled, TRUE)
  QV_STANDIN_SETTING(AreDevToolsEnabled, TRUE)
  QV_STANDIN_SETTING(AreDefaultContextMenusEnabled, TRUE)
  QV_STANDIN_SETTING(AreHostObjectsAllowed, TRUE)
  QV_STANDIN_SETTING(IsZoomControlEnabled, TRUE)
  QV_STANDIN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
#undef QV_STANDIN_SETTING
  bool web_messages_enabled() const {
    return IsWebMessageEnabled_ != FALSE;
  }

 private:
  static void record(const char* name, bool value);
};

// How a navigation was asked for, for the record.
enum class NavigationCause { Navigate, NavigateToString, Script, Reload, Control };

struct NavigationPlan {
  std::wstring uri;                 // for a string document: "about:blank"
  std::optional<std::string> html;  // the document of NavigateToString
  NavigationCause cause = NavigationCause::Navigate;
  // Stop after the commit, before NavigationCompleted, until complete_held_navigation().
  bool hold_before_completed = false;
  std::function<void(UINT64 id)> on_committed;
  // What a download does to the main frame: the answer is a file, no document commits, the
  // shown one stays, and the navigation completes unsuccessfully (CONNECTION_ABORTED).
  bool download = false;
};

class StandinWebView final : public ComObject<ICoreWebView2> {
 public:
  explicit StandinWebView(std::shared_ptr<UiQueue> queue);

  // For the control channel and the controller; UI thread.
  UINT64 start_navigation(NavigationPlan plan);
  bool complete_held_navigation();
  void deliver_web_message(std::wstring source, std::wstring json);
  // The page's own call through the bridge: delivered as a web message from the shown document
  // when a document script was ready at its creation (only then has the page the bridge);
  // false when the document has none.
  bool invoke_bridge(std::wstring json);
  // `user_initiated`: a link with a target or window.open() in a click handler (true), or a
  // page's script on its own (false).
  void request_new_window(std::wstring uri, std::function<void(std::string)> done,
                          bool user_initiated = true);
  void request_permission(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind,
                          std::function<void(std::string)> done);
  std::string state_json() const;
  const std::wstring& source() const { return source_; }
  const std::string& title() const { return title_; }
  void close();
  // The engine's process behind this web view fails (process_failures.cpp).
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  bool closed() const { return closed_; }

  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                               EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* h,
                                              EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* h,
                                               EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* h,
                                                    EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* h) override;
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GoBack() override;
  HRESULT STDMETHODCALLTYPE GoForward() override;
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
      ICoreWebView2DocumentTitleChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override;
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE
  add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler* h,
                                       EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
      ICoreWebView2WindowCloseRequestedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken t) override;

 private:
  struct Served {
    bool answered = false;
    int status = 0;
    std::string content_type;
    std::string body;
  };
  struct Navigation {
    UINT64 id = 0;
    NavigationPlan plan;
    bool committed = false;
  };

  bool is_filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;
  void request_resource(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                        std::function<void(Served)> done);
  void navigation_starting(UINT64 id);
  void load_document(UINT64 id);
  void commit(UINT64 id, std::wstring uri, std::string html, int http_status);
  void load_subresources(
      UINT64 id, std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> pending);
  void finish(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
  bool is_current(UINT64 id) const { return navigation_ && navigation_->id == id; }
  void set_document(std::string html);
  HRESULT unsupported(const char* method);

  std::shared_ptr<UiQueue> queue_;
  ComRef<Settings> settings_;
  bool closed_ = false;
  // The page's process is gone: the runtime's error page shows until the next commit.
  bool renderer_gone_ = false;
  std::wstring source_ = L"about:blank";
  std::string document_;
  std::string title_;
  int last_http_status_ = 0;
  std::optional<Navigation> navigation_;
  bool held_ = false;
  UINT64 last_navigation_id_ = 0;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  struct DocumentScript {
    std::wstring id;
    std::wstring script;
    bool ready = false;  // its completion has been reported: documents created from now get it
  };
  std::vector<DocumentScript> document_scripts_;
  int last_script_id_ = 0;
  std::size_t scripts_in_document_ = 0;  // ready document scripts when the shown one was created

  EventList<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  EventList<ICoreWebView2ContentLoadingEventHandler> content_loading_;
  EventList<ICoreWebView2SourceChangedEventHandler> source_changed_;
  EventList<ICoreWebView2HistoryChangedEventHandler> history_changed_;
  EventList<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
  EventList<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
  EventList<ICoreWebView2NavigationCompletedEventHandler> frame_navigation_completed_;
  EventList<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening_;
  EventList<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
  EventList<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  EventList<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
  EventList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  EventList<ICoreWebView2DocumentTitleChangedEventHandler> document_title_changed_;
  EventList<ICoreWebView2ContainsFullScreenElementChangedEventHandler> full_screen_changed_;
  EventList<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
  EventList<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested_;
};

// Whether `uri` matches a WebResourceRequested filter: '*' stands for any run of characters.
bool matches_filter(std::wstring_view pattern, std::wstring_view uri);

// The sub-resources a document names (script src, link href, img src), resolved against the
// document's address, each with the resource context the engine would give it.
std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> subresources_of(
    const std::string& html, const std::wstring& document_uri);

}  // namespace qv::standin
