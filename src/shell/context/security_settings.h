#pragma once
// The security section of the application: everything off. The shell then sends no
// content-security policy and no extra headers, serves no local files through its asset protocol
// and runs page scripts without isolation; page permissions come from the resolved command table.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv::shell::context {

// A content-security policy: one text, or directives by name.
using ContentSecurityPolicy =
    std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

// Off/on for all directives, or the names of the directives that the shell must not rewrite.
using CspModificationDisabled = std::variant<bool, std::vector<std::string>>;

struct AssetProtocolScope {
  std::vector<std::string> allow;  // glob patterns of paths
  std::vector<std::string> deny;
  bool require_literal_leading_dot = false;
  friend bool operator==(const AssetProtocolScope&, const AssetProtocolScope&) = default;
};

// Page scripts run in an isolated frame served from this folder.
struct IsolationSettings {
  std::filesystem::path dir;
  friend bool operator==(const IsolationSettings&, const IsolationSettings&) = default;
};

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> csp;
  std::optional<ContentSecurityPolicy> dev_csp;
  bool freeze_prototype = false;
  CspModificationDisabled csp_modification_disabled = false;
  AssetProtocolScope asset_protocol_scope;
  bool asset_protocol_enabled = false;
  std::optional<IsolationSettings> isolation;  // absent: plain mode
  std::vector<std::string> capabilities;       // capabilities written into the configuration
  std::optional<std::map<std::string, std::string>> headers;
  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

}  // namespace qv::shell::context
