#pragma once
// The link rules on this desktop: the own origin, and besides the common refusals every scheme
// that GIO's file system layer can mount here (dav+sd, obex, cdda, ...: each reaches files or
// other machines), as this session's GIO reports them. GVfs mounts http and https too: those
// stay web addresses, since the rules look at web addresses before any refusal.

#include "shell/links/link_route.h"

namespace qv::shell::gtk {

// Read from GIO once, on first use; lives as long as the process.
const links::LinkRules& desktop_link_rules();

}  // namespace qv::shell::gtk
