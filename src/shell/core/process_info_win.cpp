// The executable's path and the command line as Windows holds them.

#include <memory>

#include "platform/io_error.h"
#include "platform/paths.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"
#include "shell/core/process_info.h"

// clang-format off
#include <shellapi.h>
// clang-format on

namespace qv::shell::core {
namespace {

struct LocalMemFree {
  void operator()(wchar_t** args) const { ::LocalFree(args); }
};

}  // namespace

Result<std::filesystem::path> current_executable() {
  auto path = platform::current_exe_path();
  if (!path) {
    return fail("cannot resolve the executable's path: " + platform::io_error_text(path.error()));
  }
  return std::move(path).value();
}

std::vector<std::string> os_command_line() {
  // Split as the C runtime splits it, into UTF-8: the system's arguments are UTF-16.
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalMemFree> args(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::string> out;
  if (args == nullptr) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(platform::win::to_utf8(args.get()[i]));
  return out;
}

}  // namespace qv::shell::core
