// The core's folders and command line as Windows gives them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/windows_api.h"
#include "shell_test_support.h"

namespace qv::shell {
namespace {

using test::HeadlessApp;

// Asks Windows for the running executable's full path. The buffer holds 32768 wide characters, the
// longest path the wide API allows, and is cut to the length GetModuleFileNameW returns, which
// leaves out the terminating NUL; a failed call returns 0 and gives an empty path.
std::filesystem::path module_path() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return buffer;
}

TEST(RuntimeSystem, FoldersVersionAndIconComeFromTheContextAndTheSystem) {
  auto ctx = test::real_context();
  const auto icon = ctx.default_window_icon;
  HeadlessApp h(new_app_builder(), std::move(ctx));
  App app(get_app_handle(*h.app));
  EXPECT_EQ(package_version(app), "0.1.28");
  EXPECT_EQ(get_default_window_icon(app), icon);

  auto res = resolve_resource_dir(app);
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(*res, module_path().parent_path());

  // The per-user local application data folder, whatever the user's profile is called.
  auto logs = resolve_app_log_dir(app);
  // Only the last four parts of the path are fixed, because the profile folder differs per user.
  // The Local folder must exist on disk, while the logs folder itself need not.
  ASSERT_TRUE(logs.ok()) << logs.error().message;
  EXPECT_TRUE(logs->is_absolute()) << logs->string();
  EXPECT_EQ(logs->filename(), "logs");
  EXPECT_EQ(logs->parent_path().filename(), "com.quorvantelios.desktop");
  const auto local = logs->parent_path().parent_path();
  EXPECT_EQ(local.filename(), "Local") << logs->string();
  EXPECT_EQ(local.parent_path().filename(), "AppData") << logs->string();
  EXPECT_TRUE(std::filesystem::is_directory(local)) << local.string();
}

// Only the arguments handed over by main are checked here. argc is 3, so the trailing nullptr is
// never read as an argument.
TEST(RuntimeSystem, CommandLineHandedByMainWins) {
  const char* argv[] = {"prog", "--hidden", "a b", nullptr};
  set_command_line(3, argv);
  EXPECT_EQ(command_line_args(), (std::vector<std::string>{"prog", "--hidden", "a b"}));
}

}  // namespace
}  // namespace qv::shell
