// The Run-key entry under Wine's real registry (the test's own prefix). Each test uses a value
// name of its own, so that tests running at the same time never meet.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"
#include "shell/app.h"
#include "shell/plugins/plugin_host.h"
#include "shell/plugins/run_key_win.h"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;
namespace run_key = plugins::autostart::run_key;

class FakeHost final : public plugins::PluginHost {
 public:
  // package_name returns the test's own name. The expectations read the Run value under that name,
  // which keeps concurrent tests apart.
  FakeHost(std::string name, fs::path exe) : name_(std::move(name)), exe_(std::move(exe)) {}
  Backend& backend() override { std::abort(); }
  std::string package_name() const override { return name_; }
  std::string package_version() const override { return "0.1.28"; }
  std::string identifier() const override { return "com.quorvantelios.desktop"; }
  Result<fs::path> executable_path() const override { return exe_; }

 private:
  std::string name_;
  fs::path exe_;
};

// The value's data as the system holds it under `root`, or nothing.
std::optional<std::wstring> run_value(HKEY root, const std::string& name) {
  const std::wstring key(run_key::kRunKeyPath);
  const std::wstring value = platform::win::to_wide(name);
  DWORD type = 0;
  DWORD bytes = 0;
  // First call: with no buffer, only the data size in bytes is returned. It fails when the value
  // is absent.
  if (::RegGetValueW(root, key.c_str(), value.c_str(), RRF_RT_ANY, &type, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The buffer is sized in wide characters from the byte count.
  std::wstring data(bytes / sizeof(wchar_t), L'\0');
  // Second call: RRF_RT_REG_SZ accepts only string data. bytes is updated to what was written,
  // including the terminating null.
  if (::RegGetValueW(root, key.c_str(), value.c_str(), RRF_RT_REG_SZ, &type, data.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The data is trimmed to the bytes written and then stripped of trailing nulls, so it compares
  // equal to a plain wide string.
  data.resize(bytes / sizeof(wchar_t));
  while (!data.empty() && data.back() == L'\0') data.pop_back();
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  return data;
}

void remove_everywhere(const std::string& name) {
  const std::wstring key(run_key::kRunKeyPath);
  const std::wstring value = platform::win::to_wide(name);
  // Results are ignored, so a value missing from either root is not an error.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    ::RegDeleteKeyValueW(root, key.c_str(), value.c_str());
  }
}

// The machine's key refuses every change, as it does for a user without administrator rights;
// reading it and the user's key go to the system.
LSTATUS machine_refuses(HKEY root, REGSAM access, bool create, HKEY* key) {
  // Only write access to the machine root is refused. Reads, and everything on the user root, pass
  // through to the real opener with the same signature.
  if (root == HKEY_LOCAL_MACHINE && (access & KEY_SET_VALUE) != 0) return ERROR_ACCESS_DENIED;
  return run_key::open_system_run_key(root, access, create, key);
}

acl::CommandOutcome call(acl::CommandPlugin& plugin, std::string_view command) {
  acl::Invocation inv{command, "{}", {}, "main", "main"};
  auto out = plugin.invoke(inv);
  EXPECT_TRUE(out.has_value());
  return out.value_or(acl::CommandOutcome::rejected("no such command"));
}

class RunKeyTest : public ::testing::Test {
 protected:
  // The value name is built from the test's name, and any leftover from an earlier run is removed
  // first. The destructor removes it again after the test.
  explicit RunKeyTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = std::string("qv-test-") + info->name();
    remove_everywhere(name_);
  }
  ~RunKeyTest() override { remove_everywhere(name_); }
  std::string name_;
};

TEST_F(RunKeyTest, PluginWritesTheMachineValueQueriesAndRemovesIt) {
  const fs::path exe = L"C:\\Program Files\\Quorvantelios\\quorvantelios.exe";
  FakeHost host(name_, exe);
  auto plugin = make_autostart_plugin(LauncherKind::AppleScript, {"--hidden"});
  dynamic_cast<plugins::HostedPlugin&>(*plugin).attach(host);

  EXPECT_EQ(call(*plugin, "is_enabled"), acl::CommandOutcome::resolved("false"));
  EXPECT_EQ(call(*plugin, "enable"), acl::CommandOutcome::resolved("null"));
  // The path is quoted: unquoted, the system would try "C:\Program" first.
  EXPECT_EQ(run_value(HKEY_LOCAL_MACHINE, name_),
            L"\"C:\\Program Files\\Quorvantelios\\quorvantelios.exe\" --hidden");
  EXPECT_EQ(run_value(HKEY_CURRENT_USER, name_), std::nullopt);
  EXPECT_EQ(call(*plugin, "is_enabled"), acl::CommandOutcome::resolved("true"));

  EXPECT_EQ(call(*plugin, "enable"), acl::CommandOutcome::resolved("null"));  // again: same value
  EXPECT_EQ(call(*plugin, "disable"), acl::CommandOutcome::resolved("null"));
  EXPECT_EQ(run_value(HKEY_LOCAL_MACHINE, name_), std::nullopt);
  EXPECT_EQ(call(*plugin, "is_enabled"), acl::CommandOutcome::resolved("false"));
  EXPECT_EQ(call(*plugin, "disable"), acl::CommandOutcome::resolved("null"));  // nothing to remove
}

// The machine write is refused, so enable writes to the user's key instead. is_enabled then finds
// the value there.
TEST_F(RunKeyTest, RefusedMachineKeyFallsBackToTheUsersKey) {
  const plugins::autostart::Entry entry{name_, L"C:\\Apps\\quorvantelios.exe", {"--hidden"}};
  ASSERT_TRUE(run_key::enable(entry, machine_refuses).ok());
  EXPECT_EQ(run_value(HKEY_LOCAL_MACHINE, name_), std::nullopt);
  EXPECT_EQ(run_value(HKEY_CURRENT_USER, name_), L"\"C:\\Apps\\quorvantelios.exe\" --hidden");
  auto on = run_key::is_enabled(name_, machine_refuses);
  ASSERT_TRUE(on.ok());
  EXPECT_TRUE(*on);

  // The machine's key holds no value of ours, so its refusal does not stop the removal.
  ASSERT_TRUE(run_key::disable(name_, machine_refuses).ok());
  EXPECT_EQ(run_value(HKEY_CURRENT_USER, name_), std::nullopt);
}

TEST_F(RunKeyTest, DisableRemovesTheValueFromBothKeys) {
  const plugins::autostart::Entry entry{name_, L"C:\\Apps\\quorvantelios.exe", {"--hidden"}};
  // Enabling once with the real opener and once with the refusing one leaves a value in both
  // roots.
  ASSERT_TRUE(run_key::enable(entry, run_key::open_system_run_key).ok());
  ASSERT_TRUE(run_key::enable(entry, machine_refuses).ok());
  ASSERT_TRUE(run_value(HKEY_LOCAL_MACHINE, name_).has_value());
  ASSERT_TRUE(run_value(HKEY_CURRENT_USER, name_).has_value());

  // disable without an opener argument clears the value from both roots.
  ASSERT_TRUE(plugins::autostart::disable(name_).ok());
  EXPECT_EQ(run_value(HKEY_LOCAL_MACHINE, name_), std::nullopt);
  EXPECT_EQ(run_value(HKEY_CURRENT_USER, name_), std::nullopt);
}

TEST_F(RunKeyTest, AMachineValueThatCannotBeRemovedIsAFailure) {
  const plugins::autostart::Entry entry{name_, L"C:\\Apps\\quorvantelios.exe", {"--hidden"}};
  ASSERT_TRUE(run_key::enable(entry, run_key::open_system_run_key).ok());
  // The value exists under the machine key but cannot be removed. That is a failure naming
  // HKEY_LOCAL_MACHINE, and the value stays.
  auto off = run_key::disable(name_, machine_refuses);
  ASSERT_FALSE(off.ok());
  EXPECT_NE(off.error().message.find("HKEY_LOCAL_MACHINE"), std::string::npos)
      << off.error().message;
  EXPECT_TRUE(run_value(HKEY_LOCAL_MACHINE, name_).has_value());
}

TEST(RunKeyValue, QuotesThePathAndTheArgumentsThatNeedIt) {
  struct Case {
    const wchar_t* exe;
    std::vector<std::string> args;
    const wchar_t* data;
  };
  // The executable is always quoted. An argument is quoted only when it holds a space or a quote,
  // and inner quotes become \". Without arguments the data is the quoted path alone.
  const Case cases[] = {
      {L"C:\\App\\q.exe", {"--hidden"}, L"\"C:\\App\\q.exe\" --hidden"},
      {L"C:\\My Apps\\q.exe", {"--hidden"}, L"\"C:\\My Apps\\q.exe\" --hidden"},
      {L"C:\\App\\q.exe", {}, L"\"C:\\App\\q.exe\""},
      {L"C:\\App\\q.exe", {"a b", "say \"hi\""}, L"\"C:\\App\\q.exe\" \"a b\" \"say \\\"hi\\\"\""},
  };
  for (const auto& c : cases) {
    auto data = run_key::value_data({"quorvantelios", c.exe, c.args});
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(*data, c.data);
  }
  // A quotation mark cannot be part of a Windows path; a value that would split elsewhere fails.
  EXPECT_FALSE(run_key::value_data({"quorvantelios", L"C:\\a\"b.exe", {"--hidden"}}).ok());
  // An empty value name is rejected.
  EXPECT_FALSE(plugins::autostart::enable({"", L"C:\\App\\q.exe", {"--hidden"}}).ok());
}

}  // namespace
}  // namespace qv::shell
