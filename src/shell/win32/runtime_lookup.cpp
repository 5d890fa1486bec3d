/*
 * Finds and loads the DLL whose export creates the WebView2 environment. open_engine tries a
 * loader DLL beside the program first, then a fixed-version runtime chosen by policy or
 * environment, then installed runtimes found through per-channel registry entries. Each installed
 * candidate's folder-named version is checked against a minimum, and its client DLL must exist.
 * The first DLL that loads and has the expected export becomes an EngineEntry, pinned so it stays
 * loaded; create_environment later calls that export, applying the RuntimeChoice itself when it
 * holds a client DLL. Each refused candidate is recorded so the failure text can say why.
 */
#include "shell/win32/runtime_lookup.h"

#include <cstdio>
#include <utility>

#include "platform/io_error.h"
#include "platform/paths.h"
#include "platform/win/wide_text.h"

namespace qv::shell::win32 {
namespace {

using platform::win::to_utf8;

// Closes the key on scope exit, so every early return in the readers below releases it; it is
// built only from a key that opened successfully.
class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { ::RegCloseKey(key_); }
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

HKEY root_key(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string_view root_name(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU";
}

// LocalMachine is read before CurrentUser, so a machine-wide install of a channel is listed ahead
// of a per-user one.
constexpr RegistryRoot kRootsInOrder[] = {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser};

std::optional<RuntimeVersion> minimum_version() {
  return parse_runtime_version(kMinimumRuntimeVersion);
}

// Dotted four-part text, e.g. {120, 0, 2210, 55} gives "120.0.2210.55".
std::string version_text(const RuntimeVersion& version) {
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
         std::to_string(version[2]) + "." + std::to_string(version[3]);
}

// Without this, a folder stored with a trailing separator would have an empty last name and be
// refused as naming no version.
std::wstring without_trailing_separators(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// The text after the last backslash or slash, or the whole text when there is none.
std::wstring_view last_name(std::wstring_view folder) {
  const std::size_t cut = folder.find_last_of(L"\\/");
  return cut == std::wstring_view::npos ? folder : folder.substr(cut + 1);
}

template <class Fn>
Fn export_of(HMODULE module, const char* name) {
  // Through void*: the export's real type is only known to us, not to GetProcAddress.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// On failure the result is null and `why` holds the OS error text; on success `why` is left
// untouched.
HMODULE load_dll(const std::filesystem::path& dll, std::string& why) {
  // The DLL's own folder is searched for what it needs, as for a program started from there.
  HMODULE module = ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) why = platform::io_error_text(platform::IoError::last_os_error());
  return module;
}

// A string value (REG_SZ or REG_EXPAND_SZ, unexpanded) of an open key.
std::optional<std::wstring> read_string_value(HKEY key, const std::wstring& name) {
  std::wstring text(64, L'\0');
  for (;;) {
    DWORD type = 0;
    auto bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(text.data()), &bytes);
    // On ERROR_MORE_DATA `bytes` holds the size needed. The extra wchar_t keeps an odd byte count
    // from being cut short, and the query repeats with the larger buffer.
    if (status == ERROR_MORE_DATA) {
      text.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    // A missing value, any other error, or a non-string type gives none.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // `bytes` now counts what was written, so the text is cut to that many characters before
    // stored terminators are trimmed.
    text.resize(bytes / sizeof(wchar_t));
    // The stored value may or may not carry its terminator.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
}

}  // namespace

// The engine DLL in use stays loaded until the process ends, whatever frees it: its objects,
// threads and the handlers it holds run its code, and nothing tells when the last is gone.
EngineEntry pinned(EngineEntry entry) {
  // The module handle is passed as an address inside the module. With
  // GET_MODULE_HANDLE_EX_FLAG_PIN the module stays loaded until the process ends, whatever
  // FreeLibrary calls follow, including EngineEntry's. The handle written to `same` is not used.
  HMODULE same = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(entry.module_), &same);
  return entry;
}

// Reads only a plain REG_SZ value; a missing key or value, or any other type, gives none. The
// first query only learns the type, and read_string_value then reads the text.
std::optional<std::wstring> SystemRuntimeRegistry::read_string(RegistryRoot root,
                                                               std::wstring_view key,
                                                               std::wstring_view name) const {
  HKEY opened = nullptr;
  const std::wstring key_text(key);
  // KEY_WOW64_32KEY reads the 32-bit registry view, whichever bitness this process has.
  if (::RegOpenKeyExW(root_key(root), key_text.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const RegistryKey owned(opened);
  DWORD type = 0;
  const std::wstring name_text(name);
  if (::RegQueryValueExW(owned.get(), name_text.c_str(), nullptr, &type, nullptr, nullptr) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  return read_string_value(owned.get(), name_text);
}

// Reads the default registry view, unlike read_string. REG_DWORD is also accepted and given as
// decimal text, so a DWORD of 1 becomes L"1", as read_runtime_choice compares it. REG_EXPAND_SZ is
// expanded with this process's environment.
std::optional<std::wstring> SystemRuntimeRegistry::read_policy(RegistryRoot root,
                                                               std::wstring_view key,
                                                               std::wstring_view name) const {
  HKEY opened = nullptr;
  const std::wstring key_text(key);
  if (::RegOpenKeyExW(root_key(root), key_text.c_str(), 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  const RegistryKey owned(opened);
  const std::wstring name_text(name);
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegQueryValueExW(owned.get(), name_text.c_str(), nullptr, &type, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type == REG_DWORD) {
    DWORD number = 0;
    bytes = sizeof number;
    if (::RegQueryValueExW(owned.get(), name_text.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(&number), &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::to_wstring(number);
  }
  // Any other type, such as binary or multi-string, counts as not set.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::optional<std::wstring> text = read_string_value(owned.get(), name_text);
  // REG_SZ text is returned as read; only REG_EXPAND_SZ goes on to expansion.
  if (!text || type == REG_SZ) return text;
  // Asked with no buffer, the call returns the size needed including the terminator; zero means
  // the expansion failed.
  const DWORD needed = ::ExpandEnvironmentStringsW(text->c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring expanded(needed, L'\0');
  ::ExpandEnvironmentStringsW(text->c_str(), expanded.data(), needed);
  while (!expanded.empty() && expanded.back() == L'\0') expanded.pop_back();
  return expanded;
}

// Accepts exactly four dot-separated groups of 1 to 9 decimal digits; nine digits always fit in a
// 32-bit unsigned. An empty group, a fifth group, any other character or a tenth digit gives none.
// E.g. L"120.0.2210.55" gives {120, 0, 2210, 55}, L"120.0.2210" fails the final count, and
// L"1..2.3" fails on its empty group.
std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text) {
  RuntimeVersion version{};
  std::size_t part = 0;
  std::size_t digits = 0;
  unsigned long long value = 0;
  // The loop runs one step past the end so the last group is stored like the others.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == L'.') {
      if (digits == 0 || part == version.size()) return std::nullopt;
      version[part++] = static_cast<unsigned>(value);
      digits = 0;
      value = 0;
      continue;
    }
    if (text[i] < L'0' || text[i] > L'9' || ++digits > 9) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - L'0');
  }
  if (part != version.size()) return std::nullopt;
  return version;
}

// Walks the channels in kRuntimeChannels order, or backwards when `reversed`, and HKLM before HKCU
// within each, so `usable` comes out in order of preference. An entry that names a folder but
// fails a check goes to `refused` with its channel and root. An absent or empty entry is skipped
// without a note.
RuntimeSearch search_installed_runtimes(const RuntimeRegistry& registry, bool reversed) {
  RuntimeSearch search;
  // kMinimumRuntimeVersion must parse as four parts, since the optional is dereferenced directly.
  const RuntimeVersion minimum = *minimum_version();
  for (std::size_t i = 0; i < kRuntimeChannels.size(); ++i) {
    const RuntimeChannel& channel =
        kRuntimeChannels[reversed ? kRuntimeChannels.size() - 1 - i : i];
    const std::wstring key =
        std::wstring(kClientStateKeyPrefix) + std::wstring(channel.client_state_guid);
    for (const RegistryRoot root : kRootsInOrder) {
      std::optional<std::wstring> value = registry.read_string(root, key, kRuntimeFolderValue);
      if (!value) continue;
      const std::string where =
          to_utf8(channel.name) + " channel (" + std::string(root_name(root)) + ")";
      const std::wstring folder = without_trailing_separators(std::move(*value));
      if (folder.empty()) continue;
      // The version is the folder's last name, e.g. a folder ending in 120.0.2210.55 gives that
      // version.
      const std::wstring_view version_name = last_name(folder);
      const std::optional<RuntimeVersion> version = parse_runtime_version(version_name);
      if (!version) {
        search.refused.push_back(where + ": " + to_utf8(folder) + " names no version");
        continue;
      }
      if (*version < minimum) {
        search.refused.push_back(where + ": version " + version_text(*version) + " is older than " +
                                 version_text(minimum));
        continue;
      }
      InstalledRuntime runtime{
          channel.name, root, std::wstring(version_name), std::filesystem::path(folder), {}};
      runtime.client_dll = runtime.folder / kClientDllSubpath;
      // A folder with an acceptable version is still refused when the client DLL is not at
      // kClientDllSubpath below it.
      if (!platform::path_exists(runtime.client_dll)) {
        search.refused.push_back(where + ": no " + platform::path_display_text(runtime.client_dll));
        continue;
      }
      search.usable.push_back(std::move(runtime));
    }
  }
  return search;
}

// The text must begin with kRuntimeMissingMessage: make_platform_backend matches that prefix to
// offer the download remedy. Refusals follow, joined by "; ", so two give "Found but not usable:
// a; b.".
std::string runtime_missing_text(const std::vector<std::string>& refused) {
  std::string text(kRuntimeMissingMessage);
  text +=
      ". Install the Evergreen WebView2 Runtime from Microsoft "
      "(https://go.microsoft.com/fwlink/p/?LinkId=2124703), then start the program again.";
  if (!refused.empty()) {
    text += " Found but not usable: ";
    for (std::size_t i = 0; i < refused.size(); ++i) {
      if (i != 0) text += "; ";
      text += refused[i];
    }
    text += ".";
  }
  return text;
}

// Text with {} placeholders, paired with kRuntimeDownloadPage as the page it offers to open.
platform::FatalRemedy runtime_missing_remedy() {
  return {
      "{} needs the Microsoft Edge WebView2 Runtime to show its pages, and it is not "
      "installed on this computer. The runtime is free from Microsoft.\n\n"
      "To get it, open Microsoft's download page, download the \"Evergreen Bootstrapper\" "
      "and run it. Then start {} again.\n\n"
      "Open the download page now?",
      std::string(kRuntimeDownloadPage)};
}

// The module handle and both export pointers are taken and nulled in `other`, so the moved-from
// entry's destructor frees nothing and its create_environment returns E_UNEXPECTED.
EngineEntry::EngineEntry(EngineEntry&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      runtime_type_(other.runtime_type_),
      choice_(std::move(other.choice_)),
      dll_path_(std::move(other.dll_path_)),
      runtime_(std::move(other.runtime_)),
      client_entry_(std::exchange(other.client_entry_, nullptr)),
      loader_entry_(std::exchange(other.loader_entry_, nullptr)) {}

EngineEntry& EngineEntry::operator=(EngineEntry&& other) noexcept {
  if (this != &other) {
    // The entry being replaced drops its own load reference before taking the other's.
    if (module_) ::FreeLibrary(module_);
    module_ = std::exchange(other.module_, nullptr);
    runtime_type_ = other.runtime_type_;
    choice_ = std::move(other.choice_);
    dll_path_ = std::move(other.dll_path_);
    runtime_ = std::move(other.runtime_);
    client_entry_ = std::exchange(other.client_entry_, nullptr);
    loader_entry_ = std::exchange(other.loader_entry_, nullptr);
  }
  return *this;
}

// The DLL itself stays: it was pinned when it was chosen.
EngineEntry::~EngineEntry() {
  // Only the reference from LoadLibraryExW is released here.
  if (module_) ::FreeLibrary(module_);
}

// Through the loader DLL, its export gets the given data folder and applies the administrator's
// choices itself. Through a client DLL, the choices are applied here before calling its export
// with runtime_type_, which open_engine sets to 1 only for a fixed-version runtime. A chosen data
// folder replaces the given one. An empty folder is passed as null.
HRESULT EngineEntry::create_environment(
    const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  if (loader_entry_) {
    const wchar_t* folder = user_data_folder.empty() ? nullptr : user_data_folder.c_str();
    return loader_entry_(nullptr, folder, options, handler);
  }
  // Reached by an entry that holds neither export, such as a moved-from one.
  if (!client_entry_) return E_UNEXPECTED;
  // The client DLL's export applies no choice of the administrator's: done here, as the loader.
  const std::wstring& chosen_folder =
      choice_.user_data_folder ? choice_.user_data_folder->value : user_data_folder;
  // Without options there is nowhere to put the chosen arguments, so they are not applied. They go
  // after the options' own, e.g. L"--a" and a chosen L"--b" give L"--a --b".
  if (options && !choice_.additional_browser_arguments.empty()) {
    LPWSTR given = nullptr;
    std::wstring arguments;
    // The getter's string is freed with CoTaskMemFree; a failed get or a null string counts as no
    // arguments.
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&given)) && given) arguments = given;
    ::CoTaskMemFree(given);
    if (!arguments.empty()) arguments += L' ';
    arguments += choice_.additional_browser_arguments;
    const HRESULT put = options->put_AdditionalBrowserArguments(arguments.c_str());
    if (FAILED(put)) return put;
  }
  const wchar_t* folder = chosen_folder.empty() ? nullptr : chosen_folder.c_str();
  return client_entry_(true, runtime_type_, folder, options, handler);
}

Result<EngineEntry> open_engine(const RuntimeRegistry& registry,
                                const std::filesystem::path& program_folder,
                                const RuntimeChoice& choice) {
  std::vector<std::string> refused;
  const std::filesystem::path loader = program_folder / kLoaderDllName;
  // A loader DLL beside the program wins over any choice or installed runtime. When it fails to
  // load or lacks the export, that is recorded and the search goes on.
  if (platform::path_exists(loader)) {
    std::string why;
    if (HMODULE module = load_dll(loader, why)) {
      EngineEntry entry;
      entry.module_ = module;
      entry.dll_path_ = loader;
      entry.loader_entry_ =
          export_of<CreateCoreWebView2EnvironmentWithOptionsFn>(module, kLoaderDllExport);
      if (entry.loader_entry_) return pinned(std::move(entry));
      why = std::string("no export ") + kLoaderDllExport;
    }
    refused.push_back(platform::path_display_text(loader) + ": " + why);
  }

  // A chosen fixed-version folder is final: if its client DLL is missing, will not load or lacks
  // the export, open_engine fails without trying installed runtimes.
  if (choice.browser_executable_folder) {
    // A fixed-version runtime: the one the administrator chose, or none.
    const std::filesystem::path dll =
        fixed_runtime_client_dll(choice.browser_executable_folder->value);
    // `why` starts as the missing-file text. When the file exists, it is replaced by the load
    // error or the missing export.
    std::string why = "no " + platform::path_display_text(dll);
    if (platform::path_exists(dll)) {
      if (HMODULE module = load_dll(dll, why)) {
        EngineEntry entry;
        entry.module_ = module;
        entry.dll_path_ = dll;
        entry.runtime_type_ = 1;
        entry.choice_ = choice;
        entry.client_entry_ =
            export_of<CreateWebViewEnvironmentWithOptionsInternalFn>(module, kClientDllExport);
        if (entry.client_entry_) return pinned(std::move(entry));
        why = platform::path_display_text(dll) + ": no export " + kClientDllExport;
      } else {
        // load_dll left only the OS error text in `why`, so the DLL's path is put before it.
        why = platform::path_display_text(dll) + ": " + why;
      }
    }
    refused.push_back("the runtime folder chosen by " + choice.browser_executable_folder->source +
                      ": " + why);
    return fail(runtime_missing_text(refused));
  }

  // Installed runtimes are tried in the search's order. The first that loads and has the export
  // wins, and its InstalledRuntime is kept in the entry.
  RuntimeSearch search = search_installed_runtimes(registry, choice.reverse_channel_search);
  // Registry refusals are listed after any loader failure and before the load failures of usable
  // runtimes.
  refused.insert(refused.end(), search.refused.begin(), search.refused.end());
  for (InstalledRuntime& runtime : search.usable) {
    std::string why;
    if (HMODULE module = load_dll(runtime.client_dll, why)) {
      EngineEntry entry;
      entry.module_ = module;
      entry.dll_path_ = runtime.client_dll;
      entry.choice_ = choice;
      entry.client_entry_ =
          export_of<CreateWebViewEnvironmentWithOptionsInternalFn>(module, kClientDllExport);
      if (entry.client_entry_) {
        entry.runtime_ = std::move(runtime);
        return pinned(std::move(entry));
      }
      why = std::string("no export ") + kClientDllExport;
    }
    refused.push_back(platform::path_display_text(runtime.client_dll) + ": " + why);
  }
  return fail(runtime_missing_text(refused));
}

// ERROR_FILE_NOT_FOUND is reported as the missing-runtime text with no refusals. Any other result
// is written as eight hex digits with the OS message, e.g. a result of 5 gives "(error 0x00000005:
// ...)".
std::string environment_failure_text(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return runtime_missing_text({});
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string("The web view could not start (error ") + code + ": " +
         platform::os_error_message(static_cast<int>(result)) + ").";
}

}  // namespace qv::shell::win32
