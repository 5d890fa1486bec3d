/*
 * Builds the Windows form from wide units: "/a" followed by an unpaired surrogate unit.
 */
#include "unshowable_path.h"

namespace qv::server::testing {

std::filesystem::path unshowable_path() {
  return std::filesystem::path(std::wstring{L'/', L'a', wchar_t{0xD800}});
}

}  // namespace qv::server::testing
