#pragma once
// The engine's small objects that the launcher reads or fills: requests and responses of the
// own origin, header collections, deferrals and the arguments of each event the stand-in raises.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/win32/co_task_text.h"
#include "shell/win32/com_handlers.h"
#include "shell/win32/com_ref.h"
#include "shell/win32/webview2_abi.h"
#include "ui_queue.h"

namespace qv::standin {

using namespace qv::shell::win32;  // NOLINT: the stand-in implements these interfaces

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// "Name: value" lines (CR LF or LF between them) as a list.
HeaderList parse_header_block(std::wstring_view block);
// True for names equal apart from letter case, as towlower judges it; every header lookup here
// uses it.
bool same_header_name(std::wstring_view a, std::wstring_view b);

// Walks its own copy of the pairs from the first one, so it never sees later changes to the
// collection it came from.
class HeaderIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(HeaderList items) : items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has_current) override;
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override;

 private:
  HeaderList items_;
  // Index of the current pair; it equals items_.size() once the walk is over.
  std::size_t at_ = 0;
};

// Headers a handler may change: SetHeader replaces every entry with a name, and RemoveHeader drops
// them all.
class RequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(HeaderList items) : items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;

 private:
  // Pairs in insertion order; names may repeat unless SetHeader collapsed them.
  HeaderList items_;
};

// Response headers only grow: appending never replaces, and there is no removal.
class ResponseHeaders final : public ComObject<ICoreWebView2HttpResponseHeaders> {
 public:
  explicit ResponseHeaders(HeaderList items) : items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
  // Lets the engine read the headers a handler put on its response.
  const HeaderList& items() const { return items_; }

 private:
  HeaderList items_;
};

class Response final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  // The header object is made here from the list, so get_Headers returns this same object every
  // time.
  Response(ComRef<IStream> content, int status, std::wstring reason, HeaderList headers)
      : content_(std::move(content)),
        headers_(make_com_object<ResponseHeaders>(std::move(headers))),
        status_(status),
        reason_(std::move(reason)) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

 private:
  ComRef<IStream> content_;
  // Held as ResponseHeaders, whose items() gives the plain list.
  ComRef<ResponseHeaders> headers_;
  int status_;
  std::wstring reason_;
};

class Request final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring uri, HeaderList headers)
      : uri_(std::move(uri)), headers_(make_com_object<RequestHeaders>(std::move(headers))) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

 private:
  std::wstring uri_;
  // Stays GET until put_Method changes it.
  std::wstring method_ = L"GET";
  ComRef<IStream> content_;
  ComRef<RequestHeaders> headers_;
};

// An event's "finish later": the engine goes on when the handler completes it, or right after
// the handlers returned when nobody took one.
class PendingEvent : public std::enable_shared_from_this<PendingEvent> {
 public:
  // The queue onto which a completed deferral posts the engine's resume step.
  explicit PendingEvent(std::shared_ptr<UiQueue> queue) : queue_(std::move(queue)) {}
  // True once any handler asked for a deferral, even if it has been completed already.
  bool deferral_taken() const { return taken_; }
  // Hands out a new Deferral and marks the event taken, so the engine's resume step waits for
  // Complete.
  HRESULT take(ICoreWebView2Deferral** out);
  // Runs `resume` now when no deferral was taken, else when it is completed.
  void resume_when_done(std::function<void()> resume);

 private:
  friend class Deferral;
  // Reached only through Deferral::Complete; it posts the stored step instead of running it inside
  // that call.
  void complete();
  // taken_ and completed_ only ever turn on; together they decide whether resume_when_done runs
  // its step at once or stores it.
  bool taken_ = false;
  bool completed_ = false;
  std::shared_ptr<UiQueue> queue_;
  // The stored resume step, held only while a taken deferral is still open; emptied when it is
  // posted.
  std::function<void()> resume_;
};

// One handler's hold on a PendingEvent; Complete works once.
class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::shared_ptr<PendingEvent> pending) : pending_(std::move(pending)) {}
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  // Null after Complete.
  std::shared_ptr<PendingEvent> pending_;
};

// response_ holds whatever a handler set through put_Response, and the engine reads it back
// through response().
class ResourceRequestedArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(ComRef<ICoreWebView2WebResourceRequest> request,
                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                        std::shared_ptr<PendingEvent> pending)
      : request_(std::move(request)), context_(context), pending_(std::move(pending)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;
  const ComRef<ICoreWebView2WebResourceResponse>& response() const { return response_; }

 private:
  ComRef<ICoreWebView2WebResourceRequest> request_;
  ComRef<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  std::shared_ptr<PendingEvent> pending_;
};

// A handler's put_Cancel is read back through cancelled().
class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::wstring uri, bool user_initiated, UINT64 id)
      : uri_(std::move(uri)),
        user_initiated_(user_initiated),
        id_(id),
        headers_(make_com_object<RequestHeaders>(HeaderList{})) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  bool user_initiated_;
  UINT64 id_;
  ComRef<RequestHeaders> headers_;
  // Starts false; only put_Cancel changes it.
  bool cancel_ = false;
};

// Success, error status and id are fixed when the object is made.
class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
      : success_(success), status_(status), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  UINT64 id_;
};

class ContentLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs(bool error_page, UINT64 id) : error_page_(error_page), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  bool error_page_;
  UINT64 id_;
};

class SourceChangedArgs final : public ComObject<ICoreWebView2SourceChangedEventArgs> {
 public:
  // Whether the source change came with a new document, as the engine decided when raising the
  // event.
  explicit SourceChangedArgs(bool new_document) : new_document_(new_document) {}
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override;

 private:
  bool new_document_;
};

// source_ is the address given at construction; json_ is the message as JSON text, which
// TryGetWebMessageAsString accepts only when it is a single string.
class WebMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::wstring source, std::wstring json)
      : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override;

 private:
  std::wstring source_;
  std::wstring json_;
};

// A fixed answer: no position or size, zero for each coordinate and dimension, and menu, status,
// tool and scroll bars all on.
class WindowFeatures final : public ComObject<ICoreWebView2WindowFeatures> {
 public:
  HRESULT STDMETHODCALLTYPE HasPosition(BOOL* value) override { return answer(FALSE, value); }
  HRESULT STDMETHODCALLTYPE HasSize(BOOL* value) override { return answer(FALSE, value); }
  HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) override { return answer(0u, value); }
  HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) override { return answer(0u, value); }
  HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) override { return answer(0u, value); }
  HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) override { return answer(0u, value); }
  HRESULT STDMETHODCALLTYPE get_MenuBar(BOOL* value) override { return answer(TRUE, value); }
  HRESULT STDMETHODCALLTYPE get_Status(BOOL* value) override { return answer(TRUE, value); }
  HRESULT STDMETHODCALLTYPE get_Toolbar(BOOL* value) override { return answer(TRUE, value); }
  HRESULT STDMETHODCALLTYPE get_ScrollBars(BOOL* value) override { return answer(TRUE, value); }

 private:
  template <class T>
  static HRESULT answer(T given, T* out) {
    if (!out) return E_POINTER;
    *out = given;
    return S_OK;
  }
};

class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  // handled() and new_window_given() report what a handler set; user_initiated defaults to true.
  NewWindowArgs(std::wstring uri, std::shared_ptr<PendingEvent> pending, bool user_initiated = true)
      : uri_(std::move(uri)), pending_(std::move(pending)), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override;
  bool handled() const { return handled_; }
  // True when a window is held from put_NewWindow.
  bool new_window_given() const { return static_cast<bool>(new_window_); }

 private:
  std::wstring uri_;
  std::shared_ptr<PendingEvent> pending_;
  ComRef<ICoreWebView2> new_window_;
  bool handled_ = false;
  bool user_initiated_ = true;
};

// state() reports what a handler chose, and DEFAULT when it chose nothing.
class PermissionArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind,
                 std::shared_ptr<PendingEvent> pending)
      : uri_(std::move(uri)), kind_(kind), pending_(std::move(pending)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override;
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

 private:
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  // The same event that GetDeferral hands out Deferrals for.
  std::shared_ptr<PendingEvent> pending_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

}  // namespace qv::standin
