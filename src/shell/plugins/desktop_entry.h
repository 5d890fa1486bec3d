#pragma once
// Writing an XDG desktop entry's Exec line. Two layers of escaping apply, in this order: each
// argument is quoted by the Exec rules (double quotes around an argument that holds a reserved
// character; inside them a backslash before `"`, `` ` ``, `$` and `\`; "%" doubled), then the
// whole line is escaped as a desktop-entry string value (`\` -> `\\`, newline -> `\n`, tab ->
// `\t`, carriage return -> `\r`). Getting the order wrong leaves a lone backslash that launchers
// read differently.

#include <string>
#include <string_view>
#include <vector>

namespace qv::shell::plugins::desktop_entry {

std::string quote_exec_argument(std::string_view arg);
std::string escape_string_value(std::string_view value);
// The value of the Exec key: program and arguments, quoted and escaped.
std::string exec_value(std::string_view program, const std::vector<std::string>& args);

}  // namespace qv::shell::plugins::desktop_entry
