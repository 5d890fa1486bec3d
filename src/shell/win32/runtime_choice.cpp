/*
 * Resolves each WebView2 runtime setting in turn: the environment variable first, then the policy
 * value under HKLM, then under HKCU. At each root the program's own file name is tried before the
 * every-program name. The four results are gathered into a RuntimeChoice, and each chosen value
 * keeps a source text so later error messages can say who chose it.
 */
#include "shell/win32/runtime_choice.h"

#include "platform/win/wide_text.h"
#include "shell/win32/runtime_lookup.h"

namespace qv::shell::win32 {
namespace {

using platform::win::to_utf8;

// Returns at the first non-empty value; an empty variable or policy value falls through to the
// next place, and none anywhere gives nullopt. E.g. with the variable unset and only HKCU's "*"
// value set, both HKLM names and HKCU's program name are passed before the "*" value is returned
// labelled "(HKCU)".
std::optional<ChosenValue> chosen(const RuntimeSetting& setting, const RuntimeRegistry& registry,
                                  const EnvironmentReader& environment,
                                  std::wstring_view program_file_name) {
  if (std::optional<std::wstring> value = environment(setting.variable); value && !value->empty()) {
    return ChosenValue{std::move(*value), to_utf8(setting.variable)};
  }
  const std::wstring key = std::wstring(kPolicyKeyPrefix) + std::wstring(setting.policy);
  for (const RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    for (const std::wstring_view name :
         {program_file_name, std::wstring_view(kEveryProgramValue)}) {
      // An empty program file name is skipped, so only the every-program value is read at each
      // root.
      if (name.empty()) continue;
      std::optional<std::wstring> value = registry.read_policy(root, key, name);
      if (!value || value->empty()) continue;
      const char* where = root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU";
      return ChosenValue{std::move(*value),
                         "policy " + to_utf8(setting.policy) + " (" + where + ")"};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::wstring> process_environment_variable(std::wstring_view name) {
  const std::wstring key(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // The last error was cleared first: a variable set to empty text returns zero without
    // ERROR_ENVVAR_NOT_FOUND and so yields an empty string, which chosen treats as not set.
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // A length below the buffer size is the value's length without terminator. Otherwise it is the
    // size needed, and the loop retries with that size; e.g. a 300-character value first returns
    // 301 for the 256-wide buffer.
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size asked for, terminator included
  }
}

RuntimeChoice read_runtime_choice(const RuntimeRegistry& registry,
                                  const EnvironmentReader& environment,
                                  std::wstring_view program_file_name) {
  RuntimeChoice choice;
  choice.browser_executable_folder =
      chosen(kBrowserExecutableFolderSetting, registry, environment, program_file_name);
  choice.user_data_folder =
      chosen(kUserDataFolderSetting, registry, environment, program_file_name);
  // Only the arguments' text is stored; their source is not kept.
  if (auto arguments =
          chosen(kAdditionalBrowserArgumentsSetting, registry, environment, program_file_name)) {
    choice.additional_browser_arguments = std::move(arguments->value);
  }
  if (auto preference =
          chosen(kReleaseChannelPreferenceSetting, registry, environment, program_file_name)) {
    // 1: the preview channels first (canary, dev, beta, then the released runtime); 0 or
    // anything else: the normal order.
    choice.reverse_channel_search = preference->value == L"1";
  }
  return choice;
}

std::filesystem::path fixed_runtime_client_dll(const std::filesystem::path& folder) {
  return folder / kClientDllSubpath;
}

}  // namespace qv::shell::win32
