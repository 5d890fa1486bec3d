#pragma once
// "/a" and one unit that is no Unicode: a byte that starts no UTF-8 sequence on POSIX, an
// unpaired surrogate on Windows. One definition per OS (unshowable_path_posix.cpp, _win.cpp).

#include <filesystem>

namespace qv::server::testing {

std::filesystem::path unshowable_path();

}  // namespace qv::server::testing
