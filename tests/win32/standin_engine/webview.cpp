/*
 * Implements an ICoreWebView2 object that imitates the engine's navigation and messaging without
 * rendering, and records each call and event as a JSON line through Record. A navigation runs as a
 * chain of tasks posted to the UiQueue: start_navigation, navigation_starting, load_document,
 * commit, load_subresources and finish. Each step first checks is_current(id), so a superseded or
 * stopped navigation drops out silently. A document comes from NavigateToString text, from
 * WebResourceRequested handlers for filtered addresses, or from a fetch of the local server on a
 * detached thread that posts its result back to the queue. Resource, new-window and permission
 * requests go through a PendingEvent that waits for any deferral a handler took before the args
 * are read. close() clears every handler list and marks the view closed, so later Navigate,
 * ExecuteScript and event registrations return kClosed.
 */
#include "webview.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

#include "engine_state.h"
#include "engine_timing.h"
#include "http_fetch.h"
#include "json_text.h"
#include "platform/win/wide_text.h"
#include "record.h"
#include "script_forms.h"

namespace qv::standin {
namespace {

using platform::win::to_utf8;
using platform::win::to_wide;

// NavigateToString refuses larger documents, as the engine does.
constexpr std::size_t kMaxStringDocument = 2 * 1024 * 1024;
// Texts recorded in full up to this size; larger ones by length only.
constexpr std::size_t kMaxRecordedText = 256 * 1024;

// Returned by entry points called after close(): ERROR_INVALID_STATE wrapped as an HRESULT.
const HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Every record in this file goes through here, as one JSON text line appended to the process-wide
// Record.
void record(const JsonLine& line) {
  Record::instance().add(line.str());
}

// Lowers byte by byte in place, so the length and every byte offset match the input; extract_title
// and subresources_of rely on this when they cut the original text at offsets found in the lowered
// copy. The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Names used in the "by" field of a navigate record; the trailing "?" only serves a value outside
// the listed ones.
const char* cause_name(NavigationCause cause) {
  switch (cause) {
    case NavigationCause::Navigate:
      return "Navigate";
    case NavigationCause::NavigateToString:
      return "NavigateToString";
    case NavigationCause::Script:
      return "script";
    case NavigationCause::Reload:
      return "reload";
    case NavigationCause::Control:
      return "control";
  }
  return "?";
}

bool is_textual(const std::string& content_type) {
  const std::string type = lower(content_type);
  return type.rfind("text/", 0) == 0 || type.find("javascript") != std::string::npos ||
         type.find("json") != std::string::npos || type.find("xml") != std::string::npos;
}

// Builds a JSON array of quoted strings: {"a","b"} gives ["a","b"] and an empty vector gives [].
// It fills the problems field of a resource record.
std::string json_array(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ",";
    out += json_quote(texts[i]);
  }
  return out + "]";
}

// Finds the first <title...> element case-insensitively and returns its inner text as spelled in
// html, without trimming or entity decoding. For "<TITLE lang=en>Hi</TITLE>", open is 0, start is
// the '>' at 14 and end is 17, so the result is "Hi". A missing tag, '>' or closing tag gives an
// empty title.
std::string extract_title(const std::string& html) {
  const std::string lowered = lower(html);
  const std::size_t open = lowered.find("<title");
  if (open == std::string::npos) return {};
  const std::size_t start = lowered.find('>', open);
  if (start == std::string::npos) return {};
  const std::size_t end = lowered.find("</title>", start);
  if (end == std::string::npos) return {};
  return html.substr(start + 1, end - start - 1);
}

// The origin ("http://host:port") and the folder ("http://host:port/a/") of an address.
std::pair<std::wstring, std::wstring> origin_and_folder(const std::wstring& uri) {
  // Without "://" (about:blank, mailto:...), the whole address serves as both origin and folder.
  const std::size_t scheme_end = uri.find(L"://");
  if (scheme_end == std::wstring::npos) return {uri, uri};
  const std::size_t path = uri.find_first_of(L"/?#", scheme_end + 3);
  const std::wstring origin = uri.substr(0, path);
  if (path == std::wstring::npos || uri[path] != L'/') return {origin, origin + L"/"};
  // When there is no query or fragment, npos minus path still makes substr take the rest of the
  // address.
  const std::size_t query = uri.find_first_of(L"?#", path);
  const std::wstring only_path = uri.substr(path, query - path);
  return {origin, origin + only_path.substr(0, only_path.rfind(L'/') + 1)};
}

// What read_response learnt of a handler's answer. answered is false when no response was set, and
// problems lists each way the response departs from HTTP, for the resource record.
struct ReadResponse {
  bool answered = false;
  int status = 0;
  std::string content_type;
  std::string body;
  std::vector<std::string> problems;
};

// Reads the status, Content-Type, Content-Length and whole content stream of the response a
// WebResourceRequested handler set. It collects problems instead of stopping at the first, so one
// record shows everything wrong at once. A null response yields answered false, status 0 and no
// problems.
ReadResponse read_response(ICoreWebView2WebResourceResponse* response) {
  ReadResponse out;
  if (!response) return out;
  out.answered = true;
  // A failed get_StatusCode leaves status 0, which also falls outside 100..599 and is reported.
  if (FAILED(response->get_StatusCode(&out.status)) || out.status < 100 || out.status > 599) {
    out.problems.push_back("status code " + std::to_string(out.status) + " is not HTTP's");
  }
  std::string content_length;
  ComRef<ICoreWebView2HttpResponseHeaders> headers;
  ComRef<ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (SUCCEEDED(response->get_Headers(headers.put())) && headers &&
      SUCCEEDED(headers->GetIterator(iterator.put())) && iterator) {
    BOOL has = FALSE;
    // Names compare through same_header_name; a repeated Content-Type or Content-Length keeps the
    // last value seen.
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has) {
      CoTaskText name, value;
      if (FAILED(iterator->GetCurrentHeader(name.put(), value.put()))) break;
      if (same_header_name(name.view(), L"Content-Type")) out.content_type = to_utf8(value.view());
      if (same_header_name(name.view(), L"Content-Length")) {
        content_length = to_utf8(value.view());
      }
      BOOL next = FALSE;
      // MoveNext's result is ignored; the loop ends when get_HasCurrentHeader fails or reports no
      // current header.
      iterator->MoveNext(&next);
    }
  } else {
    out.problems.push_back("the response has no headers collection");
  }
  ComRef<IStream> content;
  if (SUCCEEDED(response->get_Content(content.put())) && content) {
    char buffer[8192];
    for (;;) {
      ULONG got = 0;
      // Reads in 8 KiB chunks until a read returns nothing or S_FALSE, which IStream uses for a
      // short read at the end; the bytes of that last read are kept.
      const HRESULT hr = content->Read(buffer, sizeof buffer, &got);
      if (FAILED(hr)) {
        out.problems.push_back("reading the content stream failed");
        break;
      }
      out.body.append(buffer, got);
      if (got == 0 || hr == S_FALSE) break;
    }
  } else if (out.status >= 200 && out.status < 300 && out.status != 204) {
    out.problems.push_back("a " + std::to_string(out.status) + " answer without content");
  }
  if (out.status >= 200 && out.status < 300 && out.content_type.empty() && !out.body.empty()) {
    out.problems.push_back("no Content-Type");
  }
  // Content-Length is compared as text with the decimal byte count, so a header of "0012" for 12
  // bytes is reported too.
  if (!content_length.empty() && content_length != std::to_string(out.body.size())) {
    out.problems.push_back("Content-Length " + content_length + " but " +
                           std::to_string(out.body.size()) + " bytes");
  }
  return out;
}

}  // namespace

// Writes one setting line with the name and value given.
void Settings::record(const char* name, bool value) {
  standin::record(JsonLine("setting").text("name", name).boolean("value", value));
}

bool matches_filter(std::wstring_view pattern, std::wstring_view uri) {
  // Iterative glob with one backtrack point, enough for '*' alone.
  std::size_t p = 0, u = 0, star = std::wstring_view::npos, resume = 0;
  while (u < uri.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = u;
    } else if (p < pattern.size() && pattern[p] == uri[u]) {
      ++p;
      ++u;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Trailing stars were skipped just above, so "a*" matches "a"; an empty pattern matches only an
  // empty address.
  return p == pattern.size();
}

// Scans a document for script src, link href and img src attributes with quoted values. It returns
// their resolved addresses, in document order, with the context each would be requested in.
// Matching is done on the lowered text, but values are cut from the original so their case
// survives. Empty values, fragments, data: and javascript: addresses are skipped; unquoted values
// are not found.
std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> subresources_of(
    const std::string& html, const std::wstring& document_uri) {
  struct Tag {
    const char* open;
    const char* attribute;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  };
  static constexpr Tag kTags[] = {
      {"<script", "src=", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {"<link", "href=", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {"<img", "src=", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
  };
  const std::string lowered = lower(html);
  const auto [origin, folder] = origin_and_folder(document_uri);
  std::vector<std::pair<std::size_t, std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>>>
      found;
  for (const Tag& tag : kTags) {
    for (std::size_t at = lowered.find(tag.open); at != std::string::npos;
         at = lowered.find(tag.open, at + 1)) {
      // For an unclosed tag, end is npos and substr takes the rest of the document as the tag's
      // inside.
      const std::size_t end = lowered.find('>', at);
      const std::string inside = lowered.substr(at, end - at);
      // The leading space keeps "data-src=" or "xsrc=" from counting as src=.
      std::size_t attribute = inside.find(std::string(" ") + tag.attribute);
      if (attribute == std::string::npos) continue;
      // attribute now indexes the opening quote. For <img src="a.png">, " src=" is at 4, so
      // attribute becomes 4 + 1 + 4 = 9, the '"'.
      attribute += 1 + std::string_view(tag.attribute).size();
      if (attribute >= inside.size() || (inside[attribute] != '"' && inside[attribute] != '\'')) {
        continue;
      }
      const char quote = inside[attribute];
      const std::size_t value_end = inside.find(quote, attribute + 1);
      if (value_end == std::string::npos) continue;
      // The original spelling: addresses are case-sensitive.
      const std::string value = html.substr(at + attribute + 1, value_end - attribute - 1);
      if (value.empty() || value[0] == '#' || value.rfind("data:", 0) == 0 ||
          value.rfind("javascript:", 0) == 0) {
        continue;
      }
      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = tag.context;
      // A <link> counts as a stylesheet only if its tag mentions "stylesheet" somewhere; other
      // links are requested as OTHER.
      if (context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET &&
          inside.find("stylesheet") == std::string::npos) {
        context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
      }
      std::wstring resolved = to_wide(value);
      if (value.find("://") != std::string::npos) {
        // absolute already
      } else if (value.rfind("//", 0) == 0) {
        resolved = origin.substr(0, origin.find(L':') + 1) + resolved;
      } else if (value[0] == '/') {
        resolved = origin + resolved;
      } else {
        // Relative to the document's folder; "../" segments stay as written.
        resolved = folder + resolved;
      }
      // The tag's offset is kept so the three per-tag scans can be merged back into document
      // order.
      found.push_back({at, {std::move(resolved), context}});
    }
  }
  // Offsets are unique because each tag's opening text has a different letter after '<', so the
  // order is fully defined even though std::sort is not stable.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> out;
  for (auto& item : found) out.push_back(std::move(item.second));
  return out;
}

// The view owns its Settings COM object from construction; every deferred step of this view runs
// through queue_.
StandinWebView::StandinWebView(std::shared_ptr<UiQueue> queue)
    : queue_(std::move(queue)), settings_(make_com_object<Settings>()) {}

// The schemes the engine loads documents of itself; every other one belongs to a program of the
// system.
static bool shown_by_engine(const std::wstring& uri) {
  const std::size_t colon = uri.find(L':');
  // An address without a colon is treated as one the engine shows.
  if (colon == std::wstring::npos) return true;
  std::wstring scheme = uri.substr(0, colon);
  for (wchar_t& c : scheme) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  for (const wchar_t* shown : {L"http", L"https", L"file", L"about", L"data", L"blob"}) {
    if (scheme == shown) return true;
  }
  return false;
}

// Posts task to the UI queue, together with a ComRef to the view taken through retain; the task
// receives the view by reference when it runs.
template <class F>
static void later(const std::shared_ptr<UiQueue>& queue, StandinWebView* view, F task) {
  queue->post([self = ComRef<StandinWebView>::retain(view), task = std::move(task)]() mutable {
    task(*self.get());
  });
}

// Begins a navigation and returns its id, one more than the last; every later step checks that id
// with is_current. Nothing is raised during this call: NavigationStarting follows on the queue, so
// Navigate returns S_OK before any handler runs.
UINT64 StandinWebView::start_navigation(NavigationPlan plan) {
  if (navigation_) {
    // A newer navigation replaces one still going on, which ends as cancelled.
    const UINT64 old = navigation_->id;
    record(JsonLine("navigation_superseded").number("id", static_cast<std::int64_t>(old)));
    // Resetting makes the old id stale, so its queued steps return early. Its cancelled
    // NavigationCompleted is therefore raised directly in the task, because finish would ignore a
    // stale id.
    navigation_.reset();
    held_ = false;
    later(queue_, this, [old](StandinWebView& view) {
      auto args = make_com_object<NavigationCompletedArgs>(
          false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, old);
      view.navigation_completed_.raise(static_cast<ICoreWebView2*>(&view), args.get());
    });
  }
  const UINT64 id = ++last_navigation_id_;
  record(JsonLine("navigate")
             .number("id", static_cast<std::int64_t>(id))
             .text("uri", to_utf8(plan.uri))
             .text("by", cause_name(plan.cause)));
  // committed starts false; commit sets it, and finish uses it to choose between an error page and
  // keeping the shown document.
  navigation_ = Navigation{id, std::move(plan), false};
  later(queue_, this, [id](StandinWebView& view) { view.navigation_starting(id); });
  return id;
}

// Raises NavigationStarting for the current navigation. A handler may cancel it through the args,
// or start another navigation, which makes this id stale.
void StandinWebView::navigation_starting(UINT64 id) {
  if (!is_current(id) || closed_) return;
  const NavigationPlan& plan = navigation_->plan;
  auto args =
      make_com_object<NavigationStartingArgs>(plan.uri, plan.cause == NavigationCause::Control, id);
  navigation_starting_.raise(static_cast<ICoreWebView2*>(this), args.get());
  if (!is_current(id)) return;  // a handler started another one
  record(JsonLine("navigation_starting")
             .number("id", static_cast<std::int64_t>(id))
             .text("uri", to_utf8(navigation_->plan.uri))
             .boolean("cancelled", args->cancelled()));
  // A cancelled start finishes as OPERATION_CANCELED, which finish treats as keeping the shown
  // document.
  if (args->cancelled()) {
    finish(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    return;
  }
  // Loading waits for another queue turn, so every NavigationStarting handler has returned before
  // any content step.
  later(queue_, this, [id](StandinWebView& view) { view.load_document(id); });
}

// Picks where the document comes from, in this order. A download ends as CONNECTION_ABORTED, and
// given html commits with status 200. A scheme the engine does not show is cancelled after a
// prompt. A filtered address asks the WebResourceRequested handlers, and a local server address is
// fetched. Anything else fails to connect or resolve.
void StandinWebView::load_document(UINT64 id) {
  if (!is_current(id) || closed_) return;
  const NavigationPlan& plan = navigation_->plan;
  if (plan.download) {
    record(JsonLine("download")
               .number("id", static_cast<std::int64_t>(id))
               .text("uri", to_utf8(plan.uri)));
    finish(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    return;
  }
  if (plan.html) {
    commit(id, plan.uri, *plan.html, 200);
    return;
  }
  // Copied because the request_resource callback may outlive the plan, which a newer navigation
  // destroys.
  const std::wstring uri = plan.uri;
  if (!shown_by_engine(uri)) {
    // mailto:, tel:, ...: the engine asks the user whether to open the system's program for
    // it; no document loads and the page stays.
    record(JsonLine("external_scheme_prompt")
               .number("id", static_cast<std::int64_t>(id))
               .text("uri", to_utf8(uri)));
    finish(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    return;
  }
  if (is_filtered(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT)) {
    request_resource(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
                     [this, self = ComRef<StandinWebView>::retain(this), id, uri](Served served) {
                       if (!served.answered) {
                         // Nothing answered: the engine asks the network, that is port 80 of
                         // 127.0.0.1 for a *.localhost name, where nothing of the tests listens.
                         finish(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
                         return;
                       }
                       // The handler's body and status become the document at the requested
                       // address. A status such as 404 still commits; load_subresources later
                       // reports success only below 400.
                       commit(id, uri, std::move(served.body), served.status);
                     });
    return;
  }
  const std::string url = to_utf8(uri);
  if (is_local_server_url(url)) {
    // The fetch blocks, so it runs on a detached thread. Its result is posted back and handled on
    // the queue, where finish and commit drop it if the navigation was replaced meanwhile.
    std::thread([queue = queue_, self = ComRef<StandinWebView>::retain(this), id, url]() mutable {
      FetchResult fetched = fetch_local_page(url);
      queue->post([self = std::move(self), id, url, fetched = std::move(fetched)]() mutable {
        JsonLine line("fetch");
        line.text("uri", url)
            .boolean("connected", fetched.connected)
            .number("status", fetched.status)
            .text("content_type", fetched.content_type)
            .number("length", static_cast<std::int64_t>(fetched.body.size()))
            .text("error", fetched.error);
        // Only textual bodies up to kMaxRecordedText are recorded in full; others are recorded by
        // length alone.
        if (is_textual(fetched.content_type) && fetched.body.size() <= kMaxRecordedText) {
          line.text("text", fetched.body);
        }
        record(line);
        // A status of 0 or any error text fails the navigation: CONNECTION_ABORTED if a connection
        // was made, else CANNOT_CONNECT.
        if (fetched.status == 0 || !fetched.error.empty()) {
          self->finish(id, false,
                       fetched.connected ? COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED
                                         : COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
          return;
        }
        // The committed address is the fetch's final_url, not the requested one.
        self->commit(id, to_wide(fetched.final_url), std::move(fetched.body), fetched.status);
      });
    }).detach();
    return;
  }
  // This machine reaches no other network.
  finish(id, false,
         url.find(".localhost") != std::string::npos
             ? COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT
             : COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED);
}

// Makes html the shown document at uri, then raises SourceChanged and ContentLoading. It counts
// the document-created scripts that run in the new document, calls the plan's on_committed once
// and requests the filtered subresources. Clearing renderer_gone_ here lets scripts and messages
// reach the new document again.
void StandinWebView::commit(UINT64 id, std::wstring uri, std::string html, int http_status) {
  if (!is_current(id) || closed_) return;
  navigation_->committed = true;
  renderer_gone_ = false;
  source_ = std::move(uri);
  last_http_status_ = http_status;
  record(JsonLine("commit")
             .number("id", static_cast<std::int64_t>(id))
             .text("uri", to_utf8(source_))
             .number("http_status", http_status));
  set_document(std::move(html));
  auto source_args = make_com_object<SourceChangedArgs>(true);
  source_changed_.raise(static_cast<ICoreWebView2*>(this), source_args.get());
  auto loading_args = make_com_object<ContentLoadingArgs>(false, id);
  content_loading_.raise(static_cast<ICoreWebView2*>(this), loading_args.get());
  // A handler of either event may have started another navigation; the rest then belongs to that
  // one.
  if (!is_current(id)) return;
  // Only scripts whose addition has completed run in the new document.
  scripts_in_document_ = static_cast<std::size_t>(std::count_if(
      document_scripts_.begin(), document_scripts_.end(), [](const auto& s) { return s.ready; }));
  if (!document_scripts_.empty()) {
    record(JsonLine("document_scripts_run")
               .text("uri", to_utf8(source_))
               .number("count", static_cast<std::int64_t>(scripts_in_document_))
               .number("not_ready",
                       static_cast<std::int64_t>(document_scripts_.size() - scripts_in_document_)));
  }
  // std::exchange empties the callback before calling it, so it runs at most once for this plan.
  if (navigation_->plan.on_committed) std::exchange(navigation_->plan.on_committed, nullptr)(id);
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> wanted;
  // Only subresources that match a filter are requested; the rest are neither requested nor
  // recorded.
  for (auto& item : subresources_of(document_, source_)) {
    if (is_filtered(item.first, item.second)) wanted.push_back(std::move(item));
  }
  load_subresources(id, std::move(wanted));
}

// Requests the pending subresources one at a time, each after the previous one was answered, then
// completes the navigation. The answers are ignored, so a failed script or image never fails the
// navigation; success depends only on the document's status being below 400.
void StandinWebView::load_subresources(
    UINT64 id, std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> pending) {
  if (!is_current(id) || closed_) return;
  if (pending.empty()) {
    // A holding plan leaves the navigation open, and is_current true, until
    // complete_held_navigation is called.
    if (navigation_->plan.hold_before_completed) {
      held_ = true;
      record(JsonLine("held").number("id", static_cast<std::int64_t>(id)));
      return;
    }
    finish(id, last_http_status_ < 400, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    return;
  }
  auto next = std::move(pending.front());
  pending.erase(pending.begin());
  request_resource(std::move(next.first), next.second,
                   [this, self = ComRef<StandinWebView>::retain(this), id,
                    rest = std::move(pending)](Served) mutable {
                     // The next step is posted rather than called, so each request starts on its
                     // own queue turn.
                     later(queue_, this,
                           [id, rest = std::move(rest)](StandinWebView& view) mutable {
                             view.load_subresources(id, std::move(rest));
                           });
                   });
}

// Ends the current navigation with NavigationCompleted carrying success and status. Stale ids are
// ignored, so a second Stop or a late fetch result does nothing.
void StandinWebView::finish(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  if (!is_current(id)) return;
  // A load that failed before its document commits shows the engine's error page at its
  // address, a new document that ContentLoading names as the error page. A cancelled
  // navigation and a download commit nothing: the shown document stays.
  const bool error_page = !success && !navigation_->committed && !navigation_->plan.download &&
                          status != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  if (error_page) {
    source_ = navigation_->plan.uri;
    // The error page runs no document-created scripts, so invoke_bridge fails until a real
    // document commits.
    scripts_in_document_ = 0;
    record(JsonLine("error_page")
               .number("id", static_cast<std::int64_t>(id))
               .text("uri", to_utf8(source_))
               .number("web_error_status", status));
    auto source_args = make_com_object<SourceChangedArgs>(true);
    source_changed_.raise(static_cast<ICoreWebView2*>(this), source_args.get());
    auto loading_args = make_com_object<ContentLoadingArgs>(true, id);
    content_loading_.raise(static_cast<ICoreWebView2*>(this), loading_args.get());
    if (!is_current(id)) return;  // a handler started another navigation
  }
  // Resetting before the event means a handler that navigates again does not see this navigation
  // as superseded and raise a second, cancelled completion for it.
  navigation_.reset();
  held_ = false;
  auto args = make_com_object<NavigationCompletedArgs>(success, status, id);
  navigation_completed_.raise(static_cast<ICoreWebView2*>(this), args.get());
  record(JsonLine("navigation_completed")
             .number("id", static_cast<std::int64_t>(id))
             .text("uri", to_utf8(source_))
             .boolean("success", success)
             .number("web_error_status", status)
             .number("http_status", last_http_status_));
}

// Releases a navigation parked by hold_before_completed, and returns false when none is held. The
// completion is posted, so finish ignores it if a newer navigation starts first.
bool StandinWebView::complete_held_navigation() {
  if (!held_ || !navigation_) return false;
  held_ = false;
  const UINT64 id = navigation_->id;
  later(queue_, this, [id](StandinWebView& view) {
    view.finish(id, view.last_http_status_ < 400, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  });
  return true;
}

// True when any filter whose context is ALL or equals context matches the address. With no filters
// nothing is filtered, and WebResourceRequested is never raised.
bool StandinWebView::is_filtered(const std::wstring& uri,
                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
  for (const auto& [pattern, filter_context] : filters_) {
    if ((filter_context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter_context == context) &&
        matches_filter(pattern, uri)) {
      return true;
    }
  }
  return false;
}

void StandinWebView::request_resource(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                      std::function<void(Served)> done) {
  auto pending = std::make_shared<PendingEvent>(queue_);
  ComRef<ICoreWebView2WebResourceRequest> request =
      make_com_object<Request>(uri, HeaderList{{L"Accept", L"*/*"}});
  ComRef<ResourceRequestedArgs> args =
      make_com_object<ResourceRequestedArgs>(request, context, pending);
  web_resource_requested_.raise(static_cast<ICoreWebView2*>(this), args.get());
  // deferral_taken is read after the handlers ran, so the record shows whether any of them
  // deferred.
  pending->resume_when_done([args, uri, context, done = std::move(done),
                             deferred = pending->deferral_taken()] {
    ReadResponse read = read_response(args->response().get());
    JsonLine line("resource");
    line.text("uri", to_utf8(uri))
        .number("context", context)
        .boolean("deferred", deferred)
        .boolean("answered", read.answered)
        .number("status", read.status)
        .text("content_type", read.content_type)
        .number("length", static_cast<std::int64_t>(read.body.size()));
    if (is_textual(read.content_type) && read.body.size() <= kMaxRecordedText) {
      line.text("text", read.body);
    }
    line.raw("problems", json_array(read.problems));
    record(line);
    done(Served{read.answered, read.status, std::move(read.content_type), std::move(read.body)});
  });
}

// Replaces the document text. DocumentTitleChanged, with null args, is raised only when the
// extracted title differs from the last one.
void StandinWebView::set_document(std::string html) {
  document_ = std::move(html);
  std::string title = extract_title(document_);
  if (title != title_) {
    title_ = std::move(title);
    document_title_changed_.raise(static_cast<ICoreWebView2*>(this), nullptr);
  }
}

// Hands a message from the page to WebMessageReceived handlers, unless the view is closed, the
// page's process is gone or web messages are disabled. Each of these cases except closed is
// recorded.
void StandinWebView::deliver_web_message(std::wstring source, std::wstring json) {
  if (closed_) return;
  if (renderer_gone_) {
    record(JsonLine("message_in")
               .text("json", to_utf8(json))
               .boolean("delivered", false)
               .text("why", "the page's process is gone"));
    return;
  }
  const bool enabled = settings_->web_messages_enabled();
  record(JsonLine("message_in")
             .text("source", to_utf8(source))
             .text("json", to_utf8(json))
             .text("document", to_utf8(source_))
             .boolean("delivered", enabled));
  if (!enabled) return;
  auto args = make_com_object<WebMessageArgs>(std::move(source), std::move(json));
  web_message_received_.raise(static_cast<ICoreWebView2*>(this), args.get());
}

// A bridge call reaches the host only when at least one document-created script ran in the shown
// document; it then arrives as a web message from the current source. The result says whether a
// bridge was present, not whether a handler received the message.
bool StandinWebView::invoke_bridge(std::wstring json) {
  const bool has_bridge = !closed_ && scripts_in_document_ > 0;
  record(JsonLine("invoke")
             .text("document", to_utf8(source_))
             .text("json", to_utf8(json))
             .boolean("bridge", has_bridge));
  if (!has_bridge) return false;
  deliver_web_message(source_, std::move(json));
  return true;
}

// Raises NewWindowRequested and, after any deferral, records whether a handler marked it handled
// or gave a new window, then passes the same JSON line to done. An unhandled request is recorded
// as having opened a popup.
void StandinWebView::request_new_window(std::wstring uri, std::function<void(std::string)> done,
                                        bool user_initiated) {
  auto pending = std::make_shared<PendingEvent>(queue_);
  ComRef<NewWindowArgs> args = make_com_object<NewWindowArgs>(uri, pending, user_initiated);
  new_window_requested_.raise(static_cast<ICoreWebView2*>(this), args.get());
  pending->resume_when_done([args, uri, user_initiated, done = std::move(done)] {
    const JsonLine line = std::move(JsonLine("new_window")
                                        .text("uri", to_utf8(uri))
                                        .boolean("user_initiated", user_initiated)
                                        .boolean("handled", args->handled())
                                        .boolean("new_window_given", args->new_window_given())
                                        .boolean("popup_opened", !args->handled()));
    record(line);
    done(line.str());
  });
}

// Raises PermissionRequested and, after any deferral, records the state the handlers left and
// passes that line to done.
void StandinWebView::request_permission(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind,
                                        std::function<void(std::string)> done) {
  auto pending = std::make_shared<PendingEvent>(queue_);
  ComRef<PermissionArgs> args = make_com_object<PermissionArgs>(uri, kind, pending);
  permission_requested_.raise(static_cast<ICoreWebView2*>(this), args.get());
  pending->resume_when_done([args, uri, kind, done = std::move(done)] {
    const JsonLine line = std::move(JsonLine("permission")
                                        .text("uri", to_utf8(uri))
                                        .number("kind", kind)
                                        .number("state", args->state()));
    record(line);
    done(line.str());
  });
}

// navigating stays true from start_navigation to finish, including while held.
std::string StandinWebView::state_json() const {
  return JsonLine("state")
      .text("source", to_utf8(source_))
      .text("title", title_)
      .boolean("navigating", navigation_.has_value())
      .boolean("held", held_)
      .boolean("closed", closed_)
      .number("document_length", static_cast<std::int64_t>(document_.size()))
      .str();
}

// A second call returns at once because of the exchange. Dropping navigation_ makes each queued
// step of it return early, and no NavigationCompleted follows for it.
void StandinWebView::close() {
  if (std::exchange(closed_, true)) return;
  navigation_.reset();
  held_ = false;
  // Let go of the host's handlers, which hold the host's objects.
  navigation_starting_.clear();
  content_loading_.clear();
  source_changed_.clear();
  history_changed_.clear();
  navigation_completed_.clear();
  frame_navigation_starting_.clear();
  frame_navigation_completed_.clear();
  script_dialog_opening_.clear();
  permission_requested_.clear();
  process_failed_.clear();
  web_message_received_.clear();
  new_window_requested_.clear();
  document_title_changed_.clear();
  full_screen_changed_.clear();
  web_resource_requested_.clear();
  window_close_requested_.clear();
  // The shared current view is cleared only if it is this one, so closing an older view leaves a
  // newer one registered.
  if (EngineState::instance().current_webview == this) {
    EngineState::instance().current_webview = nullptr;
  }
}

// Records which unimplemented method the host called and returns E_NOTIMPL.
HRESULT StandinWebView::unsupported(const char* method) {
  record(JsonLine("unsupported").text("method", method));
  return E_NOTIMPL;
}

// detach passes the reference held by the temporary ComRef to the caller.
HRESULT StandinWebView::get_Settings(ICoreWebView2Settings** settings) {
  if (!settings) return E_POINTER;
  if (closed_) return kClosed;
  *settings = ComRef<ICoreWebView2Settings>(settings_).detach();
  return S_OK;
}

// Also works after close, returning the last source.
HRESULT StandinWebView::get_Source(LPWSTR* uri) {
  return co_task_copy(source_, uri);
}

HRESULT StandinWebView::Navigate(LPCWSTR uri) {
  if (!uri) return E_POINTER;
  if (closed_) return kClosed;
  const std::wstring address = uri;
  // Only a colon is required, so "mailto:x" passes here and reaches load_document's
  // external-scheme branch, while "example.com" is rejected.
  if (address.find(L':') == std::wstring::npos) return E_INVALIDARG;  // not absolute
  start_navigation({address, std::nullopt, NavigationCause::Navigate, false, nullptr});
  return S_OK;
}

// The html is recorded, in full up to kMaxRecordedText, before the size check, so a refused
// document still leaves a record. The 2 MiB limit counts UTF-8 bytes, not UTF-16 characters. The
// navigation runs at about:blank with the text as its document.
HRESULT StandinWebView::NavigateToString(LPCWSTR html) {
  if (!html) return E_POINTER;
  if (closed_) return kClosed;
  std::string document = to_utf8(html);
  record(JsonLine("navigate_to_string")
             .number("length", static_cast<std::int64_t>(document.size()))
             .text("html", document.size() <= kMaxRecordedText ? document : std::string()));
  if (document.size() > kMaxStringDocument) return E_INVALIDARG;
  start_navigation(
      {L"about:blank", std::move(document), NavigationCause::NavigateToString, false, nullptr});
  return S_OK;
}

HRESULT StandinWebView::Reload() {
  if (closed_) return kClosed;
  // Navigates to source_ again with no html, so the document is loaded anew from its address.
  start_navigation({source_, std::nullopt, NavigationCause::Reload, false, nullptr});
  return S_OK;
}

// Cancellation is posted, so Stop returns before NavigationCompleted. If the navigation ends
// first, finish sees a stale id and does nothing.
HRESULT StandinWebView::Stop() {
  if (closed_) return kClosed;
  record(JsonLine("stop"));
  if (navigation_) {
    const UINT64 id = navigation_->id;
    later(queue_, this, [id](StandinWebView& view) {
      view.finish(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    });
  }
  return S_OK;
}

HRESULT StandinWebView::ExecuteScript(LPCWSTR script,
                                      ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (!script) return E_POINTER;
  if (closed_) return kClosed;
  const std::string text = to_utf8(script);
  // No page runs the script while its process is gone.
  ScriptEffect effect = renderer_gone_ ? ScriptEffect{} : script_effect(text);
  // Indexed by the kind's integer value, so these entries must stay in the order of
  // ScriptEffect::Kind.
  static constexpr const char* kEffectNames[] = {"none", "navigate", "reload", "write_document"};
  record(JsonLine("script")
             .text("script", text.size() <= kMaxRecordedText ? text : std::string())
             .number("length", static_cast<std::int64_t>(text.size()))
             .text("effect", kEffectNames[static_cast<int>(effect.kind)]));
  // The answer first, then what the script set going, as the page would run it.
  if (handler) {
    // The handler receives S_OK and the JSON result "null" for every script.
    queue_->post([handler = ComRef<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler)] {
      handler->Invoke(S_OK, L"null");
    });
  }
  switch (effect.kind) {
    case ScriptEffect::Kind::Navigate:
      start_navigation(
          {to_wide(effect.text), std::nullopt, NavigationCause::Script, false, nullptr});
      break;
    case ScriptEffect::Kind::Reload:
      start_navigation({source_, std::nullopt, NavigationCause::Reload, false, nullptr});
      break;
    case ScriptEffect::Kind::WriteDocument:
      // The written document replaces the shown one on a later turn without a navigation, so only
      // DocumentTitleChanged can follow.
      later(queue_, this, [html = std::move(effect.text)](StandinWebView& view) mutable {
        record(JsonLine("document_written").text("uri", to_utf8(view.source_)).text("html", html));
        view.set_document(std::move(html));
      });
      break;
    case ScriptEffect::Kind::Unknown:
      break;
  }
  return S_OK;
}

HRESULT StandinWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (!script) return E_POINTER;
  if (closed_) return kClosed;
  // Ids are decimal counters from "1", unique for the view's life.
  const std::wstring id = std::to_wstring(++last_script_id_);
  // ready stays false until the completion task runs; commit counts only ready scripts.
  document_scripts_.push_back({id, script, false});
  const auto delay = EngineTiming::instance().script_completion_delay();
  record(JsonLine("document_script_added")
             .text("id", to_utf8(id))
             .text("script", to_utf8(script))
             .number("completion_delay_ms", delay.count()));
  // The engine adds the script asynchronously: it is ready for the documents created after its
  // completion, whether or not anybody waits for that.
  post_after(
      queue_, delay,
      [self = ComRef<StandinWebView>::retain(this),
       handler = ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(
           handler),
       id] {
        // If the script was removed meanwhile, no entry matches and only the handler is told.
        for (DocumentScript& item : self->document_scripts_) {
          if (item.id == id) item.ready = true;
        }
        record(JsonLine("document_script_ready").text("id", to_utf8(id)));
        if (handler) handler->Invoke(S_OK, id.c_str());
      });
  return S_OK;
}

// Unknown ids are accepted and still recorded. Removing a script does not change
// scripts_in_document_ for the shown document.
HRESULT StandinWebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  if (!id) return E_POINTER;
  std::erase_if(document_scripts_, [&](const auto& item) { return item.id == id; });
  record(JsonLine("document_script_removed").text("id", to_utf8(id)));
  return S_OK;
}

// The message is recorded and put into EngineState's answers. delivered is false while a
// navigation runs or when web messages are disabled.
HRESULT StandinWebView::PostWebMessageAsJson(LPCWSTR json) {
  if (!json) return E_POINTER;
  if (closed_) return kClosed;
  // A message posted while a navigation goes on reaches no document.
  const bool delivered = !navigation_ && settings_->web_messages_enabled();
  const std::string line = JsonLine("message_out")
                               .text("json", to_utf8(json))
                               .text("document", to_utf8(source_))
                               .boolean("delivered", delivered)
                               .str();
  Record::instance().add(line);
  EngineState::instance().answers.put(line);
  return S_OK;
}

HRESULT StandinWebView::PostWebMessageAsString(LPCWSTR text) {
  if (!text) return E_POINTER;
  // Quotes the text as a JSON string, so PostWebMessageAsString("hi") posts "\"hi\"".
  return PostWebMessageAsJson(to_wide(json_quote(to_utf8(text))).c_str());
}

HRESULT StandinWebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!uri) return E_POINTER;
  if (closed_) return kClosed;
  // Duplicates stay as separate entries.
  filters_.emplace_back(uri, context);
  record(JsonLine("resource_filter").text("uri", to_utf8(uri)).number("context", context));
  return S_OK;
}

HRESULT StandinWebView::RemoveWebResourceRequestedFilter(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!uri) return E_POINTER;
  // Erases every entry with exactly this pattern and context; E_INVALIDARG when there was none.
  const auto removed = std::erase_if(
      filters_, [&](const auto& item) { return item.first == uri && item.second == context; });
  record(JsonLine("resource_filter_removed").text("uri", to_utf8(uri)).number("context", context));
  return removed ? S_OK : E_INVALIDARG;
}

HRESULT StandinWebView::get_BrowserProcessId(UINT32* value) {
  if (!value) return E_POINTER;
  *value = ::GetCurrentProcessId();
  return S_OK;
}
HRESULT StandinWebView::get_CanGoBack(BOOL* value) {
  if (!value) return E_POINTER;
  *value = FALSE;
  return S_OK;
}
HRESULT StandinWebView::get_CanGoForward(BOOL* value) {
  return get_CanGoBack(value);
}
HRESULT StandinWebView::GoBack() {
  // Only recorded; no navigation starts.
  record(JsonLine("go_back"));
  return S_OK;
}
HRESULT StandinWebView::GoForward() {
  record(JsonLine("go_forward"));
  return S_OK;
}
HRESULT StandinWebView::get_DocumentTitle(LPWSTR* title) {
  return co_task_copy(to_wide(title_), title);
}
HRESULT StandinWebView::get_ContainsFullScreenElement(BOOL* value) {
  // Reuses get_CanGoBack, so the result is always FALSE.
  return get_CanGoBack(value);
}
// Only records whether the settings allow DevTools; no window opens.
HRESULT StandinWebView::OpenDevToolsWindow() {
  BOOL allowed = FALSE;
  settings_->get_AreDevToolsEnabled(&allowed);
  record(JsonLine("devtools_opened").boolean("allowed", allowed != FALSE));
  return S_OK;
}
HRESULT StandinWebView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                       ICoreWebView2CapturePreviewCompletedHandler*) {
  return unsupported("CapturePreview");
}
HRESULT StandinWebView::CallDevToolsProtocolMethod(
    LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) {
  return unsupported("CallDevToolsProtocolMethod");
}
HRESULT StandinWebView::GetDevToolsProtocolEventReceiver(
    LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) {
  return unsupported("GetDevToolsProtocolEventReceiver");
}
HRESULT StandinWebView::AddHostObjectToScript(LPCWSTR, VARIANT*) {
  return unsupported("AddHostObjectToScript");
}
HRESULT StandinWebView::RemoveHostObjectFromScript(LPCWSTR) {
  return unsupported("RemoveHostObjectFromScript");
}

// Defines add_ and remove_ for one event. Adding after close returns kClosed, while removing works
// at any time. Each list holds the handlers that the raise calls above invoke.
#define QV_STANDIN_EVENT(Name, Handler, list)                                 \
  HRESULT StandinWebView::add_##Name(Handler* h, EventRegistrationToken* t) { \
    if (closed_) return kClosed;                                              \
    return list.add(h, t);                                                    \
  }                                                                           \
  HRESULT StandinWebView::remove_##Name(EventRegistrationToken t) {           \
    return list.remove(t);                                                    \
  }
QV_STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                 navigation_starting_)
QV_STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading_)
QV_STANDIN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, source_changed_)
QV_STANDIN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, history_changed_)
QV_STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                 navigation_completed_)
QV_STANDIN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                 frame_navigation_starting_)
QV_STANDIN_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                 frame_navigation_completed_)
QV_STANDIN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler,
                 script_dialog_opening_)
QV_STANDIN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler,
                 permission_requested_)
QV_STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
QV_STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler,
                 web_message_received_)
QV_STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
                 new_window_requested_)
QV_STANDIN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler,
                 document_title_changed_)
QV_STANDIN_EVENT(ContainsFullScreenElementChanged,
                 ICoreWebView2ContainsFullScreenElementChangedEventHandler, full_screen_changed_)
QV_STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                 web_resource_requested_)
QV_STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler,
                 window_close_requested_)
#undef QV_STANDIN_EVENT

}  // namespace qv::standin
