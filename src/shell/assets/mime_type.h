#pragma once
// Media types of the shell's own assets, by file extension (letter case ignored).

#include <string_view>

namespace qv::shell::assets {

// "text/html" for "/index.html"; "application/octet-stream" for an unknown or missing extension.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace qv::shell::assets
