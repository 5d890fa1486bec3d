#include "web_objects.h"

#include <cwctype>

#include "json_text.h"
#include "platform/win/wide_text.h"

namespace qv::standin {
namespace {

template <class T>
HRESULT give(T value, T* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT give_bool(bool value, BOOL* out) {
  return give<BOOL>(value ? TRUE : FALSE, out);
}

template <class I>
HRESULT give_ref(const ComRef<I>& value, I** out) {
  // Detaches a copy of the ComRef into *out and leaves the stored ComRef as it was.
  if (!out) return E_POINTER;
  *out = ComRef<I>(value).detach();
  return S_OK;
}

// Drops leading and trailing white space as iswspace judges it; text that is all white space gives
// an empty string.
std::wstring trimmed(std::wstring_view text) {
  std::size_t from = 0, to = text.size();
  while (from < to && std::iswspace(text[from])) ++from;
  while (to > from && std::iswspace(text[to - 1])) --to;
  return std::wstring(text.substr(from, to - from));
}

// Names compare without regard to case, and the first match in list order wins; with no match,
// *value is set to null and ERROR_NOT_FOUND is returned.
HRESULT first_header(const HeaderList& items, LPCWSTR name, LPWSTR* value) {
  if (!name || !value) return E_POINTER;
  for (const auto& [n, v] : items) {
    if (same_header_name(n, name)) return co_task_copy(v, value);
  }
  *value = nullptr;
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// The iterator gets its own list of the matching pairs, so later changes to the collection do not
// reach it; no match gives an empty iterator, not an error.
HRESULT headers_named(const HeaderList& items, LPCWSTR name,
                      ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (!name || !out) return E_POINTER;
  HeaderList matching;
  for (const auto& item : items) {
    if (same_header_name(item.first, name)) matching.push_back(item);
  }
  *out = make_com_object<HeaderIterator>(std::move(matching)).detach();
  return S_OK;
}

bool contains_header(const HeaderList& items, LPCWSTR name) {
  for (const auto& item : items) {
    if (same_header_name(item.first, name)) return true;
  }
  return false;
}

}  // namespace

// Only the first colon splits a line, so "Host: a:1\r" yields ("Host", "a:1"). Lines with no
// colon, or with an empty name before it, are skipped. Duplicates are kept in order, and a last
// line without a newline is still read.
HeaderList parse_header_block(std::wstring_view block) {
  HeaderList items;
  while (!block.empty()) {
    const std::size_t end = block.find(L'\n');
    std::wstring_view line = block.substr(0, end);
    // With no newline left, the rest is the last line and the empty view ends the loop.
    block = end == std::wstring_view::npos ? std::wstring_view() : block.substr(end + 1);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    const std::size_t colon = line.find(L':');
    if (colon == std::wstring_view::npos || colon == 0) continue;
    items.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  }
  return items;
}

bool same_header_name(std::wstring_view a, std::wstring_view b) {
  // Lengths must match first; then each character is compared after towlower, so "content-type"
  // equals "Content-Type".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  if (!name || !value) return E_POINTER;
  // Past the end, this reports ERROR_NO_MORE_ITEMS instead of copying.
  if (at_ >= items_.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
  if (HRESULT hr = co_task_copy(items_[at_].first, name); FAILED(hr)) return hr;
  return co_task_copy(items_[at_].second, value);
}

HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has_current) {
  return give_bool(at_ < items_.size(), has_current);
}

HRESULT HeaderIterator::MoveNext(BOOL* has_next) {
  // at_ never passes items_.size(), so calls past the end keep answering FALSE.
  if (at_ < items_.size()) ++at_;
  return give_bool(at_ < items_.size(), has_next);
}

HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return first_header(items_, name, value);
}
HRESULT RequestHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** out) {
  return headers_named(items_, name, out);
}
HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* contains) {
  // name is checked here because contains_header does not check it; give_bool checks the out
  // pointer.
  if (!name) return E_POINTER;
  return give_bool(contains_header(items_, name), contains);
}
HRESULT RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_POINTER;
  // Removing every entry with that name first collapses duplicates into one, and the new value
  // goes to the end of the list.
  RemoveHeader(name);
  items_.emplace_back(name, value);
  return S_OK;
}
HRESULT RequestHeaders::RemoveHeader(LPCWSTR name) {
  if (!name) return E_POINTER;
  // An absent name is not an error.
  std::erase_if(items_, [&](const auto& item) { return same_header_name(item.first, name); });
  return S_OK;
}
HRESULT RequestHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (!out) return E_POINTER;
  *out = make_com_object<HeaderIterator>(items_).detach();
  return S_OK;
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_POINTER;
  // Unlike SetHeader, appending keeps earlier headers with the same name.
  items_.emplace_back(name, value);
  return S_OK;
}
HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* contains) {
  if (!name) return E_POINTER;
  return give_bool(contains_header(items_, name), contains);
}
HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return first_header(items_, name, value);
}
HRESULT ResponseHeaders::GetHeaders(LPCWSTR name,
                                    ICoreWebView2HttpHeadersCollectionIterator** out) {
  return headers_named(items_, name, out);
}
HRESULT ResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (!out) return E_POINTER;
  *out = make_com_object<HeaderIterator>(items_).detach();
  return S_OK;
}

HRESULT Response::get_Content(IStream** content) {
  return give_ref(content_, content);
}
HRESULT Response::put_Content(IStream* content) {
  content_ = ComRef<IStream>::retain(content);
  return S_OK;
}
HRESULT Response::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
  // headers_ holds the concrete type; the interface ComRef made here is what give_ref hands out.
  return give_ref(ComRef<ICoreWebView2HttpResponseHeaders>(headers_), headers);
}
HRESULT Response::get_StatusCode(int* status) {
  return give(status_, status);
}
HRESULT Response::put_StatusCode(int status) {
  status_ = status;
  return S_OK;
}
HRESULT Response::get_ReasonPhrase(LPWSTR* reason) {
  return co_task_copy(reason_, reason);
}
HRESULT Response::put_ReasonPhrase(LPCWSTR reason) {
  // A null phrase is stored as empty, while put_Uri and put_Method below refuse null.
  reason_ = reason ? reason : L"";
  return S_OK;
}

HRESULT Request::get_Uri(LPWSTR* uri) {
  return co_task_copy(uri_, uri);
}
HRESULT Request::put_Uri(LPCWSTR uri) {
  if (!uri) return E_POINTER;
  uri_ = uri;
  return S_OK;
}
HRESULT Request::get_Method(LPWSTR* method) {
  return co_task_copy(method_, method);
}
HRESULT Request::put_Method(LPCWSTR method) {
  if (!method) return E_POINTER;
  method_ = method;
  return S_OK;
}
HRESULT Request::get_Content(IStream** content) {
  return give_ref(content_, content);
}
HRESULT Request::put_Content(IStream* content) {
  content_ = ComRef<IStream>::retain(content);
  return S_OK;
}
HRESULT Request::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  return give_ref(ComRef<ICoreWebView2HttpRequestHeaders>(headers_), headers);
}

HRESULT PendingEvent::take(ICoreWebView2Deferral** out) {
  if (!out) return E_POINTER;
  // Each call makes another Deferral on the same event; the first one completed resumes it, and
  // later ones find completed_ already set.
  taken_ = true;
  *out = make_com_object<Deferral>(shared_from_this()).detach();
  return S_OK;
}

void PendingEvent::resume_when_done(std::function<void()> resume) {
  // With no deferral, or one completed before this call, the engine resumes synchronously here;
  // otherwise the step waits in resume_.
  if (!taken_ || completed_) {
    resume();
    return;
  }
  resume_ = std::move(resume);
}

void PendingEvent::complete() {
  // Only the first completion acts. If resume_ is still empty, resume_when_done has not run yet
  // and will find completed_ set.
  if (std::exchange(completed_, true)) return;
  // Never from inside the handler's own call.
  if (resume_) queue_->post(std::exchange(resume_, nullptr));
}

HRESULT Deferral::Complete() {
  if (!pending_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Clearing pending_ makes a second Complete on the same deferral fail with ERROR_INVALID_STATE
  // and drops its hold on the event.
  std::exchange(pending_, nullptr)->complete();
  return S_OK;
}

HRESULT ResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
  return give_ref(request_, request);
}
HRESULT ResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  return give_ref(response_, response);
}
HRESULT ResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  response_ = ComRef<ICoreWebView2WebResourceResponse>::retain(response);
  return S_OK;
}
HRESULT ResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  // Needs the non-null pending_ given at construction.
  return pending_->take(deferral);
}
HRESULT ResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  return give(context_, context);
}

HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
  return give_bool(user_initiated_, value);
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
  // Navigations here are never reported as redirected.
  return give_bool(false, value);
}
HRESULT NavigationStartingArgs::get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) {
  // The same collection, made empty at construction, is returned on every call, so a handler's
  // changes stay on these arguments.
  return give_ref(ComRef<ICoreWebView2HttpRequestHeaders>(headers_), headers);
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) {
  return give_bool(cancel_, cancel);
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) {
  // Any non-zero BOOL counts as cancelling.
  cancel_ = cancel != FALSE;
  return S_OK;
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id) {
  return give(id_, id);
}

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
  return give_bool(success_, value);
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
  return give(status_, value);
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* id) {
  return give(id_, id);
}

HRESULT ContentLoadingArgs::get_IsErrorPage(BOOL* value) {
  return give_bool(error_page_, value);
}
HRESULT ContentLoadingArgs::get_NavigationId(UINT64* id) {
  return give(id_, id);
}

HRESULT SourceChangedArgs::get_IsNewDocument(BOOL* value) {
  return give_bool(new_document_, value);
}

HRESULT WebMessageArgs::get_Source(LPWSTR* source) {
  return co_task_copy(source_, source);
}
HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* json) {
  return co_task_copy(json_, json);
}
HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // The JSON text is read as UTF-8, and the decoded string goes back to UTF-16 for the caller.
  const std::optional<std::string> value = json_string_value(platform::win::to_utf8(json_));
  if (!value) return E_INVALIDARG;  // the message is not a string
  return co_task_copy(platform::win::to_wide(*value), text);
}

HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* window) {
  new_window_ = ComRef<ICoreWebView2>::retain(window);
  return S_OK;
}
HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** window) {
  return give_ref(new_window_, window);
}
HRESULT NewWindowArgs::put_Handled(BOOL handled) {
  handled_ = handled != FALSE;
  return S_OK;
}
HRESULT NewWindowArgs::get_Handled(BOOL* handled) {
  return give_bool(handled_, handled);
}
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) {
  return give_bool(user_initiated_, value);
}
HRESULT NewWindowArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  return pending_->take(deferral);
}
HRESULT NewWindowArgs::get_WindowFeatures(ICoreWebView2WindowFeatures** features) {
  if (!features) return E_POINTER;
  *features = make_com_object<WindowFeatures>().detach();
  return S_OK;
}

HRESULT PermissionArgs::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) {
  return give(kind_, kind);
}
HRESULT PermissionArgs::get_IsUserInitiated(BOOL* value) {
  // Every permission request is reported as user initiated.
  return give_bool(true, value);
}
HRESULT PermissionArgs::get_State(COREWEBVIEW2_PERMISSION_STATE* state) {
  return give(state_, state);
}
HRESULT PermissionArgs::put_State(COREWEBVIEW2_PERMISSION_STATE state) {
  state_ = state;
  return S_OK;
}
HRESULT PermissionArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  return pending_->take(deferral);
}

}  // namespace qv::standin
