// The core's folders and command line as the POSIX system gives them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "shell_test_support.h"
#include "support/scoped_env.h"

namespace qv::shell {
namespace {

using test::HeadlessApp;

// The resource folder must be the directory of the running executable, read through
// /proc/self/exe. The log folder comes from XDG_DATA_HOME only when that value is absolute;
// otherwise it comes from HOME/.local/share, each time followed by the application identifier and
// "logs".
TEST(RuntimeSystem, FoldersVersionAndIconComeFromTheContextAndTheSystem) {
  auto ctx = test::real_context();
  const auto icon = ctx.default_window_icon;
  HeadlessApp h(new_app_builder(), std::move(ctx));
  App app(get_app_handle(*h.app));
  EXPECT_EQ(package_version(app), "0.1.28");
  EXPECT_EQ(get_default_window_icon(app), icon);

  auto res = resolve_resource_dir(app);
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(*res, std::filesystem::read_symlink("/proc/self/exe").parent_path());

  const qv::testing::ScopedEnv home("HOME");
  const qv::testing::ScopedEnv data_home("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(resolve_app_log_dir(app).value(), "/srv/data/com.quorvantelios.desktop/logs");
  // A relative XDG_DATA_HOME is not used, so the result falls back to HOME even while the variable
  // is set.
  setenv("XDG_DATA_HOME", "not/absolute", 1);
  setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(resolve_app_log_dir(app).value(),
            "/home/tester/.local/share/com.quorvantelios.desktop/logs");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(resolve_app_log_dir(app).value(),
            "/home/tester/.local/share/com.quorvantelios.desktop/logs");
}

// Before main hands anything over, command_line_args reads the process's own arguments, and its
// first entry must match the program name. After set_command_line the three given arguments come
// back exactly, with the space inside "a b" kept within one argument.
TEST(RuntimeSystem, CommandLineComesFromMainElseFromTheSystem) {
  auto from_system = command_line_args();
  ASSERT_FALSE(from_system.empty());
  std::ifstream in("/proc/self/cmdline");
  std::string first;
  // /proc/self/cmdline separates arguments with NUL bytes, so reading up to the first '\0' yields
  // just the program name.
  std::getline(in, first, '\0');
  EXPECT_EQ(from_system.front(), first);
  const char* argv[] = {"prog", "--hidden", "a b", nullptr};
  set_command_line(3, argv);
  EXPECT_EQ(command_line_args(), (std::vector<std::string>{"prog", "--hidden", "a b"}));
}

}  // namespace
}  // namespace qv::shell
