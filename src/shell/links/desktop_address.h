#pragma once
// The address as it is handed to the desktop's handler. A mailto: link loses its `attach` and
// `attachment` fields (in any case, also when escaped): mail programs have attached the user's
// local files from them. Every other address goes out as it came.

#include <string>
#include <string_view>

namespace qv::shell::links {

std::string desktop_address(std::string_view address);

}  // namespace qv::shell::links
