#pragma once
// Path text rules of the platform, for the path plugin. Pure text: nothing touches the file
// system. One implementation per OS (path_rules_posix.cpp, path_rules_win.cpp).

#include <string>
#include <string_view>
#include <vector>

namespace qv::shell::plugins::path_rules {

// The last component, trailing separators ignored; `ext` is cut off when the name ends with it
// and is longer than it.
std::string basename(std::string_view path, std::string_view ext);
// Everything before the last component; "." when there is none.
std::string dirname(std::string_view path);
// The last component's extension from its last dot (".txt"); "" when there is none. A leading
// dot starts no extension (".profile").
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
// The parts joined by the separator, then normalised; "." for no parts.
std::string join(const std::vector<std::string>& parts);
// "." and ".." resolved, separators collapsed, a trailing separator kept; "." for "".
std::string normalize(std::string_view path);

}  // namespace qv::shell::plugins::path_rules
