#pragma once
// The run-time check of a command that a page sends: classify the page, look up grants, then
// refuse or dispatch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/authority.h"
#include "shell/acl/command_plugin.h"

namespace qv::shell::acl {

// The shell's own origin, under which it serves the embedded assets. A value the backend gives:
// scheme "http" with host "<name>.localhost" on Windows (https when the page uses https, see
// `https_follows_page`), a custom scheme on Linux.
struct OwnOrigin {
  std::string scheme;
  std::string host;
  bool https_follows_page = false;  // the own origin is "https" for a page whose scheme is https
};

// A page address already parsed (by the web engine in the shell, by parse_url in tests).
struct PageAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IP literal keeps its brackets for IPv6
  std::optional<std::uint16_t> port;
  std::string url;  // the whole address, as text
};

struct PageOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string remote_url;  // the page's address, for Remote
};

// Custom protocols registered with the shell (none in this application).
PageOrigin classify_page_origin(const PageAddress& page, const OwnOrigin& own,
                                const std::vector<std::string>& custom_protocols = {});

struct PageCommand {
  std::string_view command;  // the text as the page sent it
  std::string_view args_json = "{}";
  std::string_view window_label;
  std::string_view webview_label;
  PageAddress page;
};

// Classifies, checks and dispatches. Refusals come back as rejected outcomes with the texts
// "Command {} not allowed by ACL", "plugin {} not found" and "Command {} not found".
CommandOutcome admit_page_command(const CommandAuthority& authority, const OwnOrigin& own,
                                  const PluginRegistry& plugins, AppCommandHandler* app_handler,
                                  const PageCommand& command);

}  // namespace qv::shell::acl
