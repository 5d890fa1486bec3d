#pragma once
// Watches a web view's web process: when it ends (a crash, the memory limit, the kernel's
// out-of-memory killer), `ended` is told how, inside WebKit's signal: whoever loads the page
// again does so later from the loop, not while the view still tears the old process down.
//
// Threads: the loop thread only.

#include <webkit2/webkit2.h>

#include <functional>

#include "shell/backend.h"

namespace qv::shell::gtk {

class WebProcessWatch {
 public:
  WebProcessWatch(WebKitWebView* view, std::function<void(EngineProcessEnd)> ended);
  ~WebProcessWatch();
  WebProcessWatch(const WebProcessWatch&) = delete;
  WebProcessWatch& operator=(const WebProcessWatch&) = delete;

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self);

  WebKitWebView* view_;
  std::function<void(EngineProcessEnd)> ended_;
};

}  // namespace qv::shell::gtk
