#pragma once
// Grants: the resolved form of a capability, one per command, window/webview patterns and page
// origin.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "shell/acl/inline_list.h"
#include "shell/acl/sorted_map.h"
#include "shell/common/glob.h"

namespace qv::shell::acl {

// The addresses a remote grant applies to: a glob over the page's whole address
// ("https://*.example.com/*"), compiled once and shared by the copies of the grant.
class RemoteUrlPattern {
 public:
  static Result<RemoteUrlPattern> compile(std::string_view pattern);
  bool matches(std::string_view url) const { return compiled_->matches(url); }
  std::string_view text() const { return compiled_->text(); }
  friend bool operator==(const RemoteUrlPattern& a, const RemoteUrlPattern& b) {
    return a.text() == b.text();
  }

 private:
  explicit RemoteUrlPattern(std::shared_ptr<const GlobPattern> compiled)
      : compiled_(std::move(compiled)) {}
  std::shared_ptr<const GlobPattern> compiled_;
};

struct CommandOrigin {
  struct Local {
    friend bool operator==(const Local&, const Local&) = default;
  };
  struct Remote {
    RemoteUrlPattern url;
    friend bool operator==(const Remote&, const Remote&) = default;
  };
  std::variant<Local, Remote> kind = Local{};

  static CommandOrigin local() { return {}; }
  static CommandOrigin remote(RemoteUrlPattern url) { return {Remote{std::move(url)}}; }
  bool is_local() const { return std::holds_alternative<Local>(kind); }
  friend bool operator==(const CommandOrigin&, const CommandOrigin&) = default;
};

// Nearly every grant names one window pattern and no webview pattern: both lists keep one
// pattern inline.
using PatternList = InlineList<GlobPattern, 1>;

struct CommandGrant {
  std::optional<std::uint64_t> scope;  // a key of the authority's command scopes
  PatternList windows;
  PatternList webviews;
  CommandOrigin origin;
  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

// The grants under one command key, in the order they were made. A key has one or two here.
using GrantList = InlineList<CommandGrant, 2>;

// Command key ("plugin:window|set_size") -> grants.
using CommandTable = SortedMap<std::string_view, GrantList>;

// Scope values, each a JSON value kept as text: the allowed ones, then the denied ones.
struct ResolvedScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  friend bool operator==(const ResolvedScope&, const ResolvedScope&) = default;
};

}  // namespace qv::shell::acl
