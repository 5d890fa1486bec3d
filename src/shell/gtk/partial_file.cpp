#include "shell/gtk/partial_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/gtk/download_names.h"

namespace qv::shell::gtk {
namespace {

constexpr unsigned kMaxNumber = 9999;
// Room for the dot, the random part and ".part" within a file name's 255 bytes.
constexpr std::size_t kPartialStemBytes = 200;

std::string os_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// 0, or the errno of a rename that may not replace its target. Where the file system cannot
// rename that way, a hard link to the new name does the same (it fails on a taken name).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

Result<std::filesystem::path> reserve_partial_file(const std::filesystem::path& folder,
                                                   const std::string& name) {
  std::string stem = name.substr(0, kPartialStemBytes);
  while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0x80)) stem.pop_back();
  std::string pattern = (folder / ("." + stem + ".XXXXXX.part")).string();
  const int fd = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error("cannot write in " + folder.string(), errno));
  ::close(fd);
  return std::filesystem::path(pattern);
}

Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& partial,
                                                const std::filesystem::path& folder,
                                                const std::string& name) {
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    const std::filesystem::path target = folder / numbered_name(name, n);
    const int error = rename_no_replace(partial, target);
    if (error == 0) return target;
    if (error != EEXIST) return fail(os_error("cannot save it as " + target.string(), error));
  }
  return fail("every name from " + name + " to " + numbered_name(name, kMaxNumber) +
              " is taken in " + folder.string());
}

}  // namespace qv::shell::gtk
