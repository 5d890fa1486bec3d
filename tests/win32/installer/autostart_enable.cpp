// The installer test's way to turn start at login on for an installed launcher: the shell's own
// Run-key code writes the value, as the autostart plugin's enable command does, under the
// machine's key or, with --machine-refuses, under the user's (what happens on Windows when the
// machine's key refuses access; Wine never refuses).
// Usage: qv_autostart_enable EXECUTABLE [--machine-refuses]
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/identity.h"
#include "shell/plugins/run_key_win.h"

namespace {

namespace run_key = qv::shell::plugins::autostart::run_key;

LSTATUS machine_refuses(HKEY root, REGSAM access, bool create, HKEY* key) {
  if (root == HKEY_LOCAL_MACHINE) return ERROR_ACCESS_DENIED;
  return run_key::open_system_run_key(root, access, create, key);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::wstring_view(argv[2]) != L"--machine-refuses")) {
    std::fputs("usage: qv_autostart_enable EXECUTABLE [--machine-refuses]\n", stderr);
    return 2;
  }
  const qv::shell::plugins::autostart::Entry entry{
      std::string(qv::config::kProductName), std::filesystem::path(argv[1]), {"--hidden"}};
  auto done = run_key::enable(entry, argc == 3 ? machine_refuses : run_key::open_system_run_key);
  if (!done) {
    std::fprintf(stderr, "qv_autostart_enable: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
