#pragma once
// Sends the addresses that leave the application (see links/link_route.h) to the system's
// default handler for them (ShellExecuteW, the address as its only argument), and keeps the
// window on its page: no popup window, no engine prompt, no error page. The application's own
// pages asked for in a new window open in this one.
//
// A page could otherwise flood the desktop with programs, so an address goes out only when the
// engine counts the request as the user's (IsUserInitiated), and never more than a few a
// second (common/press_gate.h): the host sees none of the page's input itself, the engine's
// windows take it.
//
// Threads: the loop thread only.

#include <optional>
#include <string>
#include <string_view>

#include "shell/common/press_gate.h"

namespace qv::shell::win32 {

class ExternalLinks {
 public:
  struct Decision {
    bool cancel = false;                   // the engine must not go on with the request
    std::optional<std::string> in_window;  // load this address in the window instead
    std::optional<std::string> failure;    // what the user is told: no program took the address
  };

  // NavigationStarting of the main frame.
  Decision navigation(std::string_view uri, bool user_initiated);
  // NewWindowRequested (a link with a target, window.open()); `current` is what the window
  // shows. The engine's own window is never made.
  Decision new_window(std::string_view uri, std::string_view current, bool user_initiated);

 private:
  std::optional<std::string> hand_out(std::string_view uri, bool user_initiated);

  PressGate presses_;
};

}  // namespace qv::shell::win32
