#pragma once
// File names for what the web view saves: a name offered by a server or a page is untrusted, so
// it is cut down to one plain file name before it comes near the file system; and a name that is
// taken gets a number ("invoice.pdf", "invoice (1).pdf", ...).

#include <string>
#include <string_view>

namespace qv::shell::gtk {

// One file name from a name that a server or a page suggested: folders dropped (after the last
// "/" or "\"), control and bidirectional-format characters removed, invalid UTF-8 replaced,
// leading and trailing dots and blanks trimmed (no hidden files, no "." or ".."), at most 200
// bytes with the extension kept. `fallback` when nothing is left.
std::string safe_file_name(std::string_view suggested, std::string_view fallback = "download");

// A file name made from a page's title: its "/" and "\" become "-", then as safe_file_name;
// `extension` (with its dot) is appended.
std::string file_name_from_title(std::string_view title, std::string_view extension);

// The n-th candidate for a name: `name` itself for 0, else the number before the extension
// ("invoice (2).pdf", "README (2)").
std::string numbered_name(std::string_view name, unsigned n);

}  // namespace qv::shell::gtk
