// The real start at login: the Run-key value written by the start-at-login entry is started by
// Wine's session start (plain wineboot runs the Run keys), with its argument.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win/windows_api.h"
#include "shell/plugins/autostart_entry.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

fs::path own_folder() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return fs::path(self).parent_path();
}

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

TEST(StartAtLogin, TheSessionStartRunsTheEntryWithItsArgument) {
  // A copy of the probe in a folder with a blank in its name: the value must quote the path.
  qv::testing::TempDir dir;
  const fs::path folder = dir / "Start At Login";
  fs::create_directories(folder);
  const fs::path probe = folder / "login probe.exe";
  fs::copy_file(own_folder() / "shell_login_probe.exe", probe);
  const fs::path report = probe.wstring() + L".args";

  const std::string name = "qv-test-start-at-login";
  ASSERT_TRUE(plugins::autostart::enable({name, probe, {"--hidden"}}).ok());
  auto session = platform::run_and_capture("wineboot", {});
  const bool started =
      qv::testing::eventually([&] { return fs::exists(report); }, std::chrono::seconds(60));
  ASSERT_TRUE(plugins::autostart::disable(name).ok());

  ASSERT_TRUE(session) << platform::io_error_text(session.error());
  EXPECT_EQ(session->status.code, 0) << session->err;
  ASSERT_TRUE(started) << "the entry did not start";
  const auto args = split_nul(qv::testing::read_file(report));
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(fs::path(args[0]).filename(), "login probe.exe");
  EXPECT_EQ(args[1], "--hidden");
}

}  // namespace
}  // namespace qv::shell
