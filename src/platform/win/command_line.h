#pragma once
// The command line of a child process: Windows hands a child one text, which its C runtime
// splits into arguments again.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform::win {

// The program in quotes, then each argument, quoted where needed so that the C runtime's
// splitting (the rules of CommandLineToArgvW) gives every argument back unchanged. A program
// name holding a quotation mark or NUL, or an argument holding NUL, cannot be passed and
// fails.
Result<std::wstring, IoError> command_line(std::wstring_view program,
                                           const std::vector<std::wstring>& args);

}  // namespace qv::platform::win
