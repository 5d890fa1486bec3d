/*
 * Builds the POSIX form from narrow bytes: "/a" followed by the byte 0xFF.
 */
#include "unshowable_path.h"

namespace qv::server::testing {

std::filesystem::path unshowable_path() {
  return std::filesystem::path("/a\xFF");
}

}  // namespace qv::server::testing
