#include "shell/win32/windows_link_rules.h"

#include <string>
#include <vector>

#include "shell/win32/own_origin_request.h"

namespace qv::shell::win32 {
namespace {

// Each opens a file or a share the address names, or runs a tool on one: the support
// diagnostics (ms-msdt), Explorer's search over a share (search-ms, search), Office's documents
// and command line (ms-officecmd, ms-word, ...), package installs (ms-appinstaller), Explorer's
// own folders (shell), content inside files (res, mk, its, ms-its, mhtml) and the old help
// centre (hcp, ms-help).
const std::vector<std::string> kWindowsNeverOut = {
    "ms-msdt",     "search-ms",     "search",
    "ms-search",   "ms-officecmd",  "ms-word",
    "ms-excel",    "ms-powerpoint", "ms-visio",
    "ms-access",   "ms-project",    "ms-publisher",
    "ms-spd",      "ms-infopath",   "ms-appinstaller",
    "shell",       "res",           "mk",
    "its",         "ms-its",        "mhtml",
    "hcp",         "ms-help",       "ms-cxh",
    "ms-cxh-full", "jscript",       "ldap",
    "webdav"};

}  // namespace

const links::LinkRules& windows_link_rules() {
  static const links::LinkRules rules{"http", kOwnOriginHost, true, kWindowsNeverOut};
  return rules;
}

}  // namespace qv::shell::win32
