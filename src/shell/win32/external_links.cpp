/*
 * Decides, for each main-frame navigation and each new-window request, whether the engine goes on,
 * the window loads the address itself, or the address goes to the system's handler, by routing it
 * through the shared link rules with the Windows rules. Both paths end in hand_out for desktop
 * addresses. hand_out lets an address out only for a user-initiated request that the press gate
 * admits, and turns a ShellExecuteW failure into the text shown to the user.
 */
#include "shell/win32/external_links.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win/wide_text.h"
#include "shell/links/desktop_address.h"
#include "shell/win32/windows_link_rules.h"

namespace qv::shell::win32 {
namespace {

using links::LinkRoute;

// The text before the first colon; with no colon, npos makes substr take the whole address.
std::string scheme_of(std::string_view uri) {
  return std::string(uri.substr(0, uri.find(':')));
}

}  // namespace

ExternalLinks::Decision ExternalLinks::navigation(std::string_view uri, bool user_initiated) {
  switch (links::route_navigation(uri, windows_link_rules())) {
    case LinkRoute::Window:
      // An empty decision: cancel is false, so the engine loads the address as it asked.
      return {};
    case LinkRoute::Desktop:
      return {true, std::nullopt, hand_out(uri, user_initiated)};
    case LinkRoute::Refused:
      return {true, std::nullopt, std::nullopt};
  }
  // Reached only with a route outside the enumeration; the navigation goes on.
  return {};
}

ExternalLinks::Decision ExternalLinks::new_window(std::string_view uri, std::string_view current,
                                                  bool user_initiated) {
  switch (links::route_new_window(uri, current, windows_link_rules())) {
    case LinkRoute::Window:
      // The application's own page is loaded in this window, and the engine's new window is
      // cancelled.
      return {true, std::string(uri), std::nullopt};
    case LinkRoute::Desktop:
      return {true, std::nullopt, hand_out(uri, user_initiated)};
    case LinkRoute::Refused:
      return {true, std::nullopt, std::nullopt};
  }
  // For an unknown route the request is cancelled and nothing is opened.
  return {true, std::nullopt, std::nullopt};
}

std::optional<std::string> ExternalLinks::hand_out(std::string_view uri, bool user_initiated) {
  // A request that is not user-initiated never reaches the gate, because of the short-circuit.
  if (!user_initiated || !presses_.take_engine_gesture(PressGate::Clock::now())) {
    return std::nullopt;
  }
  const std::string address = links::desktop_address(uri);
  // No verb (the handler's default one) and no parameters: the address is all the handler
  // gets, in the place its registered command gives it.
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      nullptr, nullptr, platform::win::to_wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; no failure text is returned then.
  if (result > 32) return std::nullopt;
  // Both codes mean the system found nothing registered for the address's scheme.
  if (result == SE_ERR_NOASSOC || result == ERROR_FILE_NOT_FOUND) {
    return "No program is set up for \u201c" + scheme_of(address) + ":\u201d addresses.";
  }
  return "The system could not open it (error " + std::to_string(result) + ").";
}

}  // namespace qv::shell::win32
