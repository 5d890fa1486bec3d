/*
 * Relays the end of a WebKit view's web process to a callback for as long as the watch lives,
 * mapping WebKit's termination reason to EngineProcessEnd; ends requested through the API are not
 * reported.
 */
#include "shell/gtk/web_process_watch.h"

#include <utility>

namespace qv::shell::gtk {

WebProcessWatch::WebProcessWatch(WebKitWebView* view, std::function<void(EngineProcessEnd)> ended)
    : view_(view), ended_(std::move(ended)) {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

WebProcessWatch::~WebProcessWatch() {
  // Removes only the handler connected with this object, so the signal cannot reach a destroyed
  // watch.
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(&on_terminated), this);
}

void WebProcessWatch::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  // Ended by our own call (webkit_web_view_terminate_web_process): nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  static_cast<WebProcessWatch*>(self)->ended_(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                  ? EngineProcessEnd::RenderOutOfMemory
                                                  : EngineProcessEnd::RenderCrashed);
}

}  // namespace qv::shell::gtk
