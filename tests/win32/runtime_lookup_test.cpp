// The rules that pick the WebView2 runtime: channel order, HKLM before HKCU, the oldest usable
// version, a registration without its client DLL passed over. The registry is made up; the
// runtime folders are real folders with (or without) a client DLL file in them.

#include "shell/win32/runtime_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "shell/win32/runtime_choice.h"
#include "support/temp_dir.h"

namespace qv::shell::win32 {
namespace {

using qv::testing::TempDir;

// Stands in for the registry. set records one runtime folder per root and channel key; set_policy
// records one value per root, policy key and value name. Reads find only what was set.
class FakeRegistry final : public RuntimeRegistry {
 public:
  // The key is the client-state prefix joined to the channel's GUID. A second set for the same
  // root and channel replaces the folder.
  void set(RegistryRoot root, std::wstring_view channel_guid, std::wstring folder) {
    values_[{root, std::wstring(kClientStateKeyPrefix) + std::wstring(channel_guid)}] =
        std::move(folder);
  }
  void set_policy(RegistryRoot root, std::wstring_view policy, std::wstring name,
                  std::wstring value) {
    policies_[{root, std::wstring(kPolicyKeyPrefix) + std::wstring(policy), std::move(name)}] =
        std::move(value);
  }
  std::optional<std::wstring> read_string(RegistryRoot root, std::wstring_view key,
                                          std::wstring_view name) const override {
    // Only the runtime-folder value name is answered, so any other value under a client-state key
    // reads as unset.
    if (name != kRuntimeFolderValue) return std::nullopt;
    auto found = values_.find({root, std::wstring(key)});
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  // Policies live apart from read_string's values and are keyed by value name as well, because one
  // policy key holds a value per program file name or "*".
  std::optional<std::wstring> read_policy(RegistryRoot root, std::wstring_view key,
                                          std::wstring_view name) const override {
    auto found = policies_.find({root, std::wstring(key), std::wstring(name)});
    if (found == policies_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::pair<RegistryRoot, std::wstring>, std::wstring> values_;
  std::map<std::tuple<RegistryRoot, std::wstring, std::wstring>, std::wstring> policies_;
};

// Looks a channel name up in kRuntimeChannels. An unknown name fails the test and returns an empty
// view, so set would then write under the bare prefix.
std::wstring_view guid_of(std::wstring_view channel) {
  for (const RuntimeChannel& c : kRuntimeChannels) {
    if (c.name == channel) return c.client_state_guid;
  }
  ADD_FAILURE() << "no channel";
  return {};
}

struct Registration {
  const wchar_t* channel;
  RegistryRoot root;
  const wchar_t* folder_name;  // below the test folder; the last name is the version
  bool with_client_dll;
};

// One expected entry of search.usable, listed in the order the search should produce.
struct Found {
  const wchar_t* channel;
  RegistryRoot root;
  const wchar_t* version;
};

// Each refused mention is a substring that only has to occur somewhere in the refused message at
// the same position.
struct SearchCase {
  const char* name;
  std::vector<Registration> registrations;
  std::vector<Found> usable;
  std::vector<std::string> refused_mentions;  // one per refused registration, in order
};

// Short names keep the case tables readable.
constexpr RegistryRoot kLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot kCU = RegistryRoot::CurrentUser;

// For each case, a fresh temporary folder gets the registered folders, with a client DLL file
// where with_client_dll is set, and the registry points each channel at its folder. The usable
// list is then compared entry by entry, and each refused text must contain its mention.
TEST(RuntimeLookup, PicksRegisteredRuntimesByTheRules) {
  const SearchCase cases[] = {
      {"nothing registered", {}, {}, {}},
      {"stable in HKLM",
       {{L"stable", kLM, L"a\\120.0.2210.91", true}},
       {{L"stable", kLM, L"120.0.2210.91"}},
       {}},
      {"HKLM before HKCU in one channel",
       {{L"stable", kCU, L"u\\121.0.0.1", true}, {L"stable", kLM, L"m\\120.0.0.1", true}},
       {{L"stable", kLM, L"120.0.0.1"}, {L"stable", kCU, L"121.0.0.1"}},
       {}},
      {"stable before beta, dev and canary, whatever their versions",
       {{L"canary", kLM, L"c\\130.0.0.0", true},
        {L"dev", kLM, L"d\\129.0.0.0", true},
        {L"beta", kLM, L"b\\128.0.0.0", true},
        {L"stable", kCU, L"s\\120.0.0.0", true}},
       {{L"stable", kCU, L"120.0.0.0"},
        {L"beta", kLM, L"128.0.0.0"},
        {L"dev", kLM, L"129.0.0.0"},
        {L"canary", kLM, L"130.0.0.0"}},
       {}},
      {"the oldest usable version is taken, one below it refused",
       {{L"stable", kLM, L"s\\86.0.615.99", true}, {L"beta", kLM, L"b\\86.0.616.0", true}},
       {{L"beta", kLM, L"86.0.616.0"}},
       {"stable channel (HKLM): version 86.0.615.99 is older than 86.0.616.0"}},
      {"versions compare as numbers, not as text",
       {{L"stable", kLM, L"s\\100.0.0.0", true}, {L"beta", kLM, L"b\\9.9.9.9", true}},
       {{L"stable", kLM, L"100.0.0.0"}},
       {"beta channel (HKLM): version 9.9.9.9 is older than 86.0.616.0"}},
      {"a missing client DLL falls through to the next channel",
       {{L"stable", kLM, L"s\\120.0.0.0", false}, {L"dev", kCU, L"d\\121.0.0.0", true}},
       {{L"dev", kCU, L"121.0.0.0"}},
       {"stable channel (HKLM): no "}},
      {"a trailing separator still names the version",
       {{L"stable", kLM, L"s\\120.0.2210.91\\", true}},
       {{L"stable", kLM, L"120.0.2210.91"}},
       {}},
      {"a folder that names no version is refused",
       {{L"stable", kLM, L"EdgeWebView\\Application", true}},
       {},
       {"stable channel (HKLM): "}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    FakeRegistry registry;
    for (const Registration& r : c.registrations) {
      const std::filesystem::path folder = root.path() / r.folder_name;
      // The folder is created even without a DLL, so a refused registration differs from a usable
      // one only by the missing file.
      std::filesystem::create_directories(folder);
      // Two bytes are enough for the search to count the DLL as present. Loading it is
      // open_engine's step, tested further down.
      if (r.with_client_dll) qv::testing::write_file(folder / kClientDllSubpath, "MZ");
      registry.set(r.root, guid_of(r.channel), folder.wstring());
    }
    const RuntimeSearch search = search_installed_runtimes(registry);
    ASSERT_EQ(search.usable.size(), c.usable.size());
    for (std::size_t i = 0; i < c.usable.size(); ++i) {
      EXPECT_EQ(search.usable[i].channel, c.usable[i].channel) << i;
      EXPECT_EQ(search.usable[i].root, c.usable[i].root) << i;
      EXPECT_EQ(search.usable[i].version, c.usable[i].version) << i;
      // client_dll must name a file that exists, here the one written above.
      EXPECT_TRUE(std::filesystem::exists(search.usable[i].client_dll)) << i;
    }
    ASSERT_EQ(search.refused.size(), c.refused_mentions.size());
    for (std::size_t i = 0; i < c.refused_mentions.size(); ++i) {
      EXPECT_NE(search.refused[i].find(c.refused_mentions[i]), std::string::npos)
          << search.refused[i];
    }
  }
}

// With the second argument true, four channels at one version in HKLM come out canary first and
// stable last. The default call on the same registry still puts stable first.
TEST(RuntimeLookup, TheReleaseChannelPreferenceReversesTheSearch) {
  TempDir root;
  FakeRegistry registry;
  for (const wchar_t* channel : {L"stable", L"beta", L"dev", L"canary"}) {
    const std::filesystem::path folder = root.path() / channel / L"120.0.0.0";
    qv::testing::write_file(folder / kClientDllSubpath, "MZ");
    registry.set(kLM, guid_of(channel), folder.wstring());
  }
  const RuntimeSearch reversed = search_installed_runtimes(registry, true);
  ASSERT_EQ(reversed.usable.size(), 4u);
  EXPECT_EQ(reversed.usable[0].channel, L"canary");
  EXPECT_EQ(reversed.usable[1].channel, L"dev");
  EXPECT_EQ(reversed.usable[2].channel, L"beta");
  EXPECT_EQ(reversed.usable[3].channel, L"stable");
  EXPECT_EQ(search_installed_runtimes(registry).usable[0].channel, L"stable");
}

// Where each setting is taken from: the environment variable, then HKLM's policy, then HKCU's;
// within a policy key the program's own value before the one for every program.
TEST(RuntimeChoice, EachSettingComesFromTheFirstPlaceThatHasIt) {
  // One policy value to plant: root, the setting's policy key name, the value name (a program's
  // file name or "*") and its text.
  struct Policy {
    RegistryRoot root;
    std::wstring_view setting;
    const wchar_t* name;
    const wchar_t* value;
  };
  // Expected outcome: the folder and its source label, the user data folder, the extra arguments
  // (empty when none) and whether the channel search is reversed.
  struct Case {
    const char* name;
    std::map<std::wstring, std::wstring> environment;
    std::vector<Policy> policies;
    std::optional<std::wstring> folder;
    std::string folder_source;
    std::optional<std::wstring> data;
    std::wstring arguments;
    bool reversed;
  };
  // The policy key names of four settings, used below to plant policy values.
  constexpr std::wstring_view kFolder = kBrowserExecutableFolderSetting.policy;
  constexpr std::wstring_view kData = kUserDataFolderSetting.policy;
  constexpr std::wstring_view kArgs = kAdditionalBrowserArgumentsSetting.policy;
  constexpr std::wstring_view kChannel = kReleaseChannelPreferenceSetting.policy;
  // A release channel preference of "1" sets reversed and "0" leaves it unset; in the last case
  // the environment's "0" wins over HKLM's "1". An empty environment value counts as unset, so the
  // user data folder falls to HKLM's policy. Source labels are the variable's name or "policy
  // <name> (HKLM|HKCU)".
  const Case cases[] = {
      {"nothing chosen", {}, {}, std::nullopt, "", std::nullopt, L"", false},
      {"the environment alone",
       {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\fixed"},
        {L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\data"},
        {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--lang=hi"},
        {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}},
       {},
       L"C:\\fixed",
       "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
       L"D:\\data",
       L"--lang=hi",
       true},
      {"the machine's policy for this program",
       {},
       {{kLM, kFolder, L"quorvantelios.exe", L"C:\\machine"},
        {kLM, kArgs, L"quorvantelios.exe", L"--a"},
        {kLM, kChannel, L"quorvantelios.exe", L"1"}},
       L"C:\\machine",
       "policy BrowserExecutableFolder (HKLM)",
       std::nullopt,
       L"--a",
       true},
      {"the machine's policy before the user's",
       {},
       {{kCU, kFolder, L"quorvantelios.exe", L"C:\\user"},
        {kLM, kFolder, L"*", L"C:\\machine"},
        {kCU, kData, L"*", L"C:\\user-data"}},
       L"C:\\machine",
       "policy BrowserExecutableFolder (HKLM)",
       L"C:\\user-data",
       L"",
       false},
      {"the program's own value before the one for every program",
       {},
       {{kCU, kFolder, L"*", L"C:\\every"}, {kCU, kFolder, L"quorvantelios.exe", L"C:\\own"}},
       L"C:\\own",
       "policy BrowserExecutableFolder (HKCU)",
       std::nullopt,
       L"",
       false},
      {"another program's value does not count",
       {},
       {{kLM, kFolder, L"other.exe", L"C:\\other"}},
       std::nullopt,
       "",
       std::nullopt,
       L"",
       false},
      {"the environment before any policy; empty values are not set",
       {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\env"},
        {L"WEBVIEW2_USER_DATA_FOLDER", L""},
        {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"}},
       {{kLM, kFolder, L"quorvantelios.exe", L"C:\\machine"},
        {kLM, kData, L"quorvantelios.exe", L"C:\\machine-data"},
        {kLM, kChannel, L"quorvantelios.exe", L"1"}},
       L"C:\\env",
       "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
       L"C:\\machine-data",
       L"",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry registry;
    for (const Policy& p : c.policies) registry.set_policy(p.root, p.setting, p.name, p.value);
    // The environment is a lookup in the case's map, so the real process environment plays no
    // part.
    const EnvironmentReader environment =
        [&c](std::wstring_view name) -> std::optional<std::wstring> {
      auto found = c.environment.find(std::wstring(name));
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    // The program name passed here decides which named policy values count besides "*";
    // other.exe's never does.
    const RuntimeChoice choice = read_runtime_choice(registry, environment, L"quorvantelios.exe");
    ASSERT_EQ(choice.browser_executable_folder.has_value(), c.folder.has_value());
    if (c.folder) {
      EXPECT_EQ(choice.browser_executable_folder->value, *c.folder);
      EXPECT_EQ(choice.browser_executable_folder->source, c.folder_source);
    }
    ASSERT_EQ(choice.user_data_folder.has_value(), c.data.has_value());
    if (c.data) {
      EXPECT_EQ(choice.user_data_folder->value, *c.data);
    }
    EXPECT_EQ(choice.additional_browser_arguments, c.arguments);
    EXPECT_EQ(choice.reverse_channel_search, c.reversed);
  }
}

TEST(RuntimeChoice, AChosenRuntimeFolderIsUsedOrReportedNeverPassedOver) {
  TempDir root;
  FakeRegistry registry;
  // An installed runtime that would load no better: the point is that it is not tried.
  const std::filesystem::path installed = root.path() / L"s" / L"120.0.0.0";
  qv::testing::write_file(installed / kClientDllSubpath, "not a DLL");
  registry.set(kLM, guid_of(L"stable"), installed.wstring());

  RuntimeChoice choice;
  choice.browser_executable_folder =
      ChosenValue{(root.path() / L"fixed").wstring(), "policy BrowserExecutableFolder (HKLM)"};
  Result<EngineEntry> engine = open_engine(registry, root.path(), choice);
  ASSERT_FALSE(engine.ok());
  const std::string& text = engine.error().message;
  // rfind at position 0 checks that the message starts with kRuntimeMissingMessage.
  EXPECT_EQ(text.rfind(kRuntimeMissingMessage, 0), 0u) << text;
  EXPECT_NE(text.find("the runtime folder chosen by policy BrowserExecutableFolder (HKLM): no "),
            std::string::npos)
      << text;
  // The DLL is looked for below the chosen folder at EBWebView\x64\EmbeddedBrowserWebView.dll. The
  // second half writes a file at fixed_runtime_client_dll's path, after which the message names
  // the DLL followed by ": ".
  EXPECT_NE(text.find("fixed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("s\\120.0.0.0"), std::string::npos) << "the installed runtime was tried";

  qv::testing::write_file(fixed_runtime_client_dll(root.path() / L"fixed"), "not a DLL");
  engine = open_engine(registry, root.path(), choice);
  ASSERT_FALSE(engine.ok());
  EXPECT_NE(engine.error().message.find("EmbeddedBrowserWebView.dll: "), std::string::npos)
      << engine.error().message;
}

// An unset variable gives nullopt. A 1000-character value and one with a non-ASCII character come
// back whole. The variable is removed before and after so runs do not see each other's value.
TEST(RuntimeChoice, ReadsTheProcessEnvironment) {
  const wchar_t* name = L"QV_RUNTIME_CHOICE_TEST_VARIABLE";
  ::SetEnvironmentVariableW(name, nullptr);
  EXPECT_EQ(process_environment_variable(name), std::nullopt);
  const std::wstring long_value(1000, L'x');  // longer than the first buffer
  ASSERT_TRUE(::SetEnvironmentVariableW(name, long_value.c_str()));
  EXPECT_EQ(process_environment_variable(name), long_value);
  ASSERT_TRUE(::SetEnvironmentVariableW(name, L"C:\\Zo\u00eb Shah\\runtime"));
  EXPECT_EQ(process_environment_variable(name), L"C:\\Zo\u00eb Shah\\runtime");
  ::SetEnvironmentVariableW(name, nullptr);
}

// Only four dot-separated runs of decimal digits parse. Fewer or more parts, an empty part, a
// trailing dot or space, a sign or letters give nullopt, and so does 1234567890 as a first part.
TEST(RuntimeLookup, ReadsOnlyFourPartVersions) {
  struct Case {
    std::wstring_view text;
    std::optional<RuntimeVersion> expected;
  };
  const Case cases[] = {
      {L"120.0.2210.91", RuntimeVersion{120, 0, 2210, 91}},
      {L"86.0.616.0", RuntimeVersion{86, 0, 616, 0}},
      {L"0.0.0.0", RuntimeVersion{0, 0, 0, 0}},
      {L"1.2.3", std::nullopt},
      {L"1.2.3.4.5", std::nullopt},
      {L"1..2.3", std::nullopt},
      {L"1.2.3.", std::nullopt},
      {L"", std::nullopt},
      {L"a.b.c.d", std::nullopt},
      {L"1.2.3.4 ", std::nullopt},
      {L"-1.2.3.4", std::nullopt},
      {L"1234567890.0.0.0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_runtime_version(c.text), c.expected)
        << std::string(c.text.begin(), c.text.end());
  }
}

TEST(RuntimeLookup, NoRuntimeIsReportedWithWhatWasPassedOver) {
  const std::string bare = runtime_missing_text({});
  EXPECT_EQ(bare.rfind(kRuntimeMissingMessage, 0), 0u) << bare;
  EXPECT_EQ(bare.find("Found but not usable"), std::string::npos);

  TempDir program;
  FakeRegistry registry;
  registry.set(kLM, guid_of(L"stable"), (program.path() / L"85.0.564.40").wstring());
  const Result<EngineEntry> engine = open_engine(registry, program.path());
  ASSERT_FALSE(engine.ok());
  const std::string& text = engine.error().message;
  EXPECT_EQ(text.rfind(kRuntimeMissingMessage, 0), 0u) << text;
  EXPECT_NE(text.find("version 85.0.564.40 is older than 86.0.616.0"), std::string::npos) << text;

  // As the SDK's loader reports a machine without the runtime.
  EXPECT_EQ(environment_failure_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
                .rfind(kRuntimeMissingMessage, 0),
            0u);
  // An HRESULT other than file-not-found is reported by its hexadecimal code, so E_ACCESSDENIED
  // shows as 0x80070005.
  EXPECT_NE(environment_failure_text(E_ACCESSDENIED).find("0x80070005"), std::string::npos);
}

// The search accepts a client DLL file that merely exists, so a file that is not a real DLL gets
// past it. It fails when open_engine loads it, and the error names the DLL followed by ": ".
TEST(RuntimeLookup, AClientDllThatDoesNotLoadFallsThrough) {
  TempDir root;
  FakeRegistry registry;
  const std::filesystem::path broken = root.path() / L"s" / L"120.0.0.0";
  qv::testing::write_file(broken / kClientDllSubpath, "not a DLL");
  registry.set(kLM, guid_of(L"stable"), broken.wstring());
  const Result<EngineEntry> engine = open_engine(registry, root.path());
  ASSERT_FALSE(engine.ok());
  EXPECT_NE(engine.error().message.find("EmbeddedBrowserWebView.dll: "), std::string::npos)
      << engine.error().message;
}

}  // namespace
}  // namespace qv::shell::win32
