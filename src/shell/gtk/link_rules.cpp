/*
 * Collects the URI schemes that GIO's default VFS supports, lower-cased, and serves them as the
 * refused schemes of one LinkRules built on the first call.
 */
#include "shell/gtk/link_rules.h"

#include <gio/gio.h>

#include <string>
#include <vector>

#include "shell/gtk/own_origin_scheme.h"

namespace qv::shell::gtk {
namespace {

std::vector<std::string> mountable_schemes() {
  std::vector<std::string> out;
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  for (; schemes && *schemes; ++schemes) {
    std::string scheme(*schemes);
    for (char& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    out.push_back(std::move(scheme));
  }
  return out;
}

}  // namespace

const links::LinkRules& desktop_link_rules() {
  // Built before rules and kept static, so it lives as long as they do.
  static const std::vector<std::string> refused = mountable_schemes();
  static const links::LinkRules rules{kOwnOriginScheme, kOwnOriginHost, false, refused};
  return rules;
}

}  // namespace qv::shell::gtk
