#pragma once
// What the machine's administrator (policies) or the user's environment chose for the WebView2
// runtime, as the documented loader honours it: a fixed-version runtime's folder, the data
// folder, added browser arguments and a reversed channel search. The client DLL's export that we
// call does none of this itself.
//
// Each setting is taken from the first place that has it: the environment variable, then the
// policy under HKLM, then under HKCU. A policy names its value after the program's file name
// ("quorvantelios.exe"), or "*" for every program; the program's own name comes first.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell::win32 {

class RuntimeRegistry;  // runtime_lookup.h

inline constexpr wchar_t kPolicyKeyPrefix[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
inline constexpr wchar_t kEveryProgramValue[] = L"*";

// One setting: its environment variable and its policy key (below kPolicyKeyPrefix).
struct RuntimeSetting {
  std::wstring_view variable;
  std::wstring_view policy;
};
inline constexpr RuntimeSetting kBrowserExecutableFolderSetting{
    L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder"};
inline constexpr RuntimeSetting kUserDataFolderSetting{L"WEBVIEW2_USER_DATA_FOLDER",
                                                       L"UserDataFolder"};
inline constexpr RuntimeSetting kAdditionalBrowserArgumentsSetting{
    L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"AdditionalBrowserArguments"};
inline constexpr RuntimeSetting kReleaseChannelPreferenceSetting{
    L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"ReleaseChannelPreference"};

// Where a chosen value came from, for the error texts.
struct ChosenValue {
  std::wstring value;
  std::string source;  // "WEBVIEW2_..." or "policy BrowserExecutableFolder (HKLM)"
};

struct RuntimeChoice {
  std::optional<ChosenValue> browser_executable_folder;  // a fixed-version runtime
  std::optional<ChosenValue> user_data_folder;           // replaces the program's
  std::wstring additional_browser_arguments;             // added to the program's
  bool reverse_channel_search = false;                   // preview channels first
};

// The process environment's value of a variable; nullopt when it is not set.
using EnvironmentReader = std::function<std::optional<std::wstring>(std::wstring_view name)>;
std::optional<std::wstring> process_environment_variable(std::wstring_view name);

// `program_file_name`: the running program's file name, e.g. L"quorvantelios.exe". Empty values
// count as not set.
RuntimeChoice read_runtime_choice(const RuntimeRegistry& registry,
                                  const EnvironmentReader& environment,
                                  std::wstring_view program_file_name);

// The client DLL of a fixed-version runtime in `folder` (the folder of msedgewebview2.exe).
std::filesystem::path fixed_runtime_client_dll(const std::filesystem::path& folder);

}  // namespace qv::shell::win32
