#pragma once
// Finding the installed WebView2 runtime and starting its environment, as the SDK's loader does
// (we do not ship that loader): the runtime registers one folder per channel in the registry,
// and its client DLL there exports the function that creates an environment. A WebView2Loader.dll
// beside the program, when someone puts one there, is used instead.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/fatal_notice.h"
#include "shell/win32/runtime_choice.h"
#include "shell/win32/webview2_abi.h"

namespace qv::shell::win32 {

// The first sentence of the error when no usable runtime is found.
inline constexpr std::string_view kRuntimeMissingMessage =
    "Microsoft Edge WebView2 Runtime is not installed";

enum class RegistryRoot { LocalMachine, CurrentUser };

// The registry reads of the lookup, so that the rules can run on a made-up registry.
class RuntimeRegistry {
 public:
  virtual ~RuntimeRegistry() = default;
  // The string value `name` of `key` under `root`, in the 32-bit view of the registry (where the
  // runtime's updater writes); nullopt when the key or value is missing or not a string.
  virtual std::optional<std::wstring> read_string(RegistryRoot root, std::wstring_view key,
                                                  std::wstring_view name) const = 0;
  // A policy value (REG_SZ, REG_EXPAND_SZ expanded, or REG_DWORD as decimal text) in the
  // registry's own view, where group policy writes; nullopt when missing or of another type.
  virtual std::optional<std::wstring> read_policy(RegistryRoot root, std::wstring_view key,
                                                  std::wstring_view name) const = 0;
};

// The real registry.
class SystemRuntimeRegistry final : public RuntimeRegistry {
 public:
  std::optional<std::wstring> read_string(RegistryRoot root, std::wstring_view key,
                                          std::wstring_view name) const override;
  std::optional<std::wstring> read_policy(RegistryRoot root, std::wstring_view key,
                                          std::wstring_view name) const override;
};

struct RuntimeChannel {
  std::wstring_view name;
  std::wstring_view client_state_guid;
};
// In the order they are tried: a released runtime before a preview one (the reverse when the
// release channel preference asks for it).
inline constexpr std::array<RuntimeChannel, 4> kRuntimeChannels = {{
    {L"stable", L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {L"beta", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {L"dev", L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {L"canary", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
}};

inline constexpr wchar_t kClientStateKeyPrefix[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
inline constexpr wchar_t kRuntimeFolderValue[] = L"EBWebView";
// Below the registered folder, for our x64 build.
inline constexpr wchar_t kClientDllSubpath[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
inline constexpr char kClientDllExport[] = "CreateWebViewEnvironmentWithOptionsInternal";
inline constexpr wchar_t kLoaderDllName[] = L"WebView2Loader.dll";
inline constexpr char kLoaderDllExport[] = "CreateCoreWebView2EnvironmentWithOptions";

// A runtime version "a.b.c.d"; nullopt for anything else.
using RuntimeVersion = std::array<unsigned, 4>;
std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text);

// A registered runtime that can be used: new enough, with its client DLL in place.
struct InstalledRuntime {
  std::wstring_view channel;
  RegistryRoot root = RegistryRoot::LocalMachine;
  std::wstring version;
  std::filesystem::path folder;
  std::filesystem::path client_dll;
};

struct RuntimeSearch {
  std::vector<InstalledRuntime> usable;  // best first: by channel, then HKLM before HKCU
  std::vector<std::string> refused;      // registered runtimes passed over, and why
};

// Every channel, HKLM then HKCU for each; a registration that is too old, has no version at the
// end of its folder or misses its client DLL is refused and the search goes on. `reversed`: the
// channels in the reverse order.
RuntimeSearch search_installed_runtimes(const RuntimeRegistry& registry, bool reversed = false);

// The error text when nothing usable was found, with what was passed over.
std::string runtime_missing_text(const std::vector<std::string>& refused);

// Microsoft's download page of the runtime, and what the user reads when it is missing: plain
// words, how to get it, and the offer to open that page.
inline constexpr std::string_view kRuntimeDownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";
platform::FatalRemedy runtime_missing_remedy();

// A loaded engine DLL and its environment function. The DLL that open_engine chooses is pinned:
// it stays loaded until the process ends, also after the entry is gone, since the engine's
// objects, threads and the handlers it holds run its code and nothing tells when the last is.
class EngineEntry {
 public:
  EngineEntry(EngineEntry&& other) noexcept;
  EngineEntry& operator=(EngineEntry&& other) noexcept;
  EngineEntry(const EngineEntry&) = delete;
  EngineEntry& operator=(const EngineEntry&) = delete;
  ~EngineEntry();

  // Asks for an environment with its data in `user_data_folder` (or the folder the administrator
  // chose), the chosen browser arguments added to the options'; `handler` is called on this
  // (single-threaded apartment) thread's message loop. A failure returned here means the handler
  // will not be called.
  HRESULT create_environment(
      const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

  // The DLL in use, for logs: its path and, for an installed runtime, its version and channel.
  const std::filesystem::path& dll_path() const { return dll_path_; }
  const std::optional<InstalledRuntime>& runtime() const { return runtime_; }

 private:
  friend Result<EngineEntry> open_engine(const RuntimeRegistry&, const std::filesystem::path&,
                                         const RuntimeChoice&);
  friend EngineEntry pinned(EngineEntry entry);
  EngineEntry() = default;
  HMODULE module_ = nullptr;
  int runtime_type_ = 0;  // of the client DLL's export: 0 installed, 1 fixed version
  RuntimeChoice choice_;
  std::filesystem::path dll_path_;
  std::optional<InstalledRuntime> runtime_;  // empty: the loader DLL or a fixed-version runtime
  CreateWebViewEnvironmentWithOptionsInternalFn client_entry_ = nullptr;
  CreateCoreWebView2EnvironmentWithOptionsFn loader_entry_ = nullptr;
};

// `program_folder`\WebView2Loader.dll when it loads and has its export (that loader honours the
// administrator's choice itself), else the chosen fixed-version runtime when there is one (and
// nothing else: a broken choice is reported, not passed over), else the first usable installed
// runtime whose client DLL loads and has its export. The error (no usable runtime) starts with
// kRuntimeMissingMessage.
Result<EngineEntry> open_engine(const RuntimeRegistry& registry,
                                const std::filesystem::path& program_folder,
                                const RuntimeChoice& choice = {});

// The text for a failed environment start: a missing runtime, as the SDK's loader reports it
// (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), gets the not-installed text.
std::string environment_failure_text(HRESULT result);

}  // namespace qv::shell::win32
