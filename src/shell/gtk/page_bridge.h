#pragma once
// The UI-process half of the command bridge: turns a user message from the web-process
// extension into a PageMessage for the core and its reply into the user message's reply.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/backend.h"

namespace qv::shell::gtk {

struct BridgeTarget {
  BackendEvents* events = nullptr;
  std::string window_label;
  // Runs a closure on the loop thread (for a reply given from elsewhere).
  std::function<void(std::function<void()>)> post;
  std::function<bool()> on_loop_thread;
};

// Checks the parameters of one bridge message from a web process and builds the core's view of
// it; the error is the refusal text for the page.
Result<PageMessage> decode_bridge_params(GVariant* params, const std::string& window_label);

// Handles one "user-message-received" of a web view. Returns false for a message that is not the
// bridge's (WebKit then answers it as unhandled).
bool handle_bridge_message(WebKitUserMessage* message, const BridgeTarget& target);

}  // namespace qv::shell::gtk
