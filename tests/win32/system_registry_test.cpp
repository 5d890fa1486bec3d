// The lookup on the real registry of the test's Wine prefix: the 32-bit view it reads is the
// WOW6432Node key where the runtime's updater writes, and HKCU registrations are found too.

#include <gtest/gtest.h>

#include <cwchar>

#include "shell/win32/runtime_choice.h"
#include "shell/win32/runtime_lookup.h"
#include "support/temp_dir.h"

namespace qv::shell::win32 {
namespace {

using qv::testing::TempDir;

// A registry value written for one test and removed after it.
class ScopedRegistryValue {
 public:
  // Creates the key and any missing parents, then stores `value` as a null-terminated REG_SZ under
  // kRuntimeFolderValue in the given registry view.
  ScopedRegistryValue(HKEY root, std::wstring key, REGSAM view, const std::wstring& value)
      : root_(root), key_(std::move(key)), view_(view) {
    HKEY opened = nullptr;
    EXPECT_EQ(::RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr,
                                &opened, nullptr),
              ERROR_SUCCESS);
    // The byte count covers the terminating null: a 3-character path gives (3 + 1) * 2 = 8 bytes
    // with a 2-byte wchar_t.
    EXPECT_EQ(::RegSetValueExW(opened, kRuntimeFolderValue, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ::RegCloseKey(opened);
  }
  // Deletes the key in the same view it was written through, but parent keys created along the way
  // remain.
  ~ScopedRegistryValue() { ::RegDeleteKeyExW(root_, key_.c_str(), view_, 0); }
  // Copying is deleted so only one object deletes the key.
  ScopedRegistryValue(const ScopedRegistryValue&) = delete;
  ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

 private:
  HKEY root_;
  std::wstring key_;
  REGSAM view_;
};

// Builds the ClientState key for a named channel from kRuntimeChannels, or returns an empty string
// when no channel has that name.
std::wstring channel_key(std::wstring_view channel) {
  for (const RuntimeChannel& c : kRuntimeChannels) {
    if (c.name == channel)
      return std::wstring(kClientStateKeyPrefix) + std::wstring(c.client_state_guid);
  }
  return {};
}

TEST(SystemRuntimeRegistry, ReadsWhereThe32BitUpdaterWrites) {
  // A 32-bit updater's HKLM\Software lands below WOW6432Node on a 64-bit system; HKCU\Software
  // is one key for both views.
  struct Case {
    HKEY root_key;
    RegistryRoot root;
    const wchar_t* written_key;
    const wchar_t* version;
  };
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, RegistryRoot::LocalMachine,
       L"Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\"
       L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
       L"121.0.2277.83"},
      {HKEY_CURRENT_USER, RegistryRoot::CurrentUser,
       L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
       L"122.0.2365.52"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE takes a narrow string, and each wchar_t is narrowed one by one, which keeps the
    // version's digits and dots as they are.
    SCOPED_TRACE(std::string(c.version, c.version + std::wcslen(c.version)));
    TempDir folder;
    const std::filesystem::path runtime = folder.path() / c.version;
    // The folder is named after the version, and it holds a file at the client DLL subpath.
    qv::testing::write_file(runtime / kClientDllSubpath, "MZ");
    // The value is written through the 64-bit view, so the WOW6432Node path is taken literally,
    // while channel_key gives the path without it.
    const ScopedRegistryValue value(c.root_key, c.written_key, KEY_WOW64_64KEY, runtime.wstring());

    const SystemRuntimeRegistry registry;
    // The reader must resolve the plain key to where the value was written: redirected below
    // WOW6432Node for HKLM, and shared for HKCU.
    EXPECT_EQ(registry.read_string(c.root, channel_key(L"dev"), kRuntimeFolderValue),
              runtime.wstring());
    // An absent value name yields nullopt, not an empty string.
    EXPECT_EQ(registry.read_string(c.root, channel_key(L"dev"), L"missing"), std::nullopt);
    bool found = false;
    for (const InstalledRuntime& r : search_installed_runtimes(registry).usable) {
      // The prefix may hold other registrations, so only the dev channel under this case's root
      // counts, and at least one must match.
      if (r.channel != L"dev" || r.root != c.root) continue;
      found = true;
      // The reported version must equal the folder's name.
      EXPECT_EQ(r.version, c.version);
      EXPECT_EQ(r.client_dll, runtime / kClientDllSubpath);
    }
    EXPECT_TRUE(found);
  }
}

TEST(SystemRuntimeRegistry, AValueOfAnotherTypeIsNotAFolder) {
  const std::wstring key = channel_key(L"canary");
  HKEY opened = nullptr;
  // The key is written through the 32-bit view, which is the same view the reader uses for this
  // HKCU key.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
  // A DWORD stored under the folder's value name must not be read as a path.
  const DWORD number = 120;
  ::RegSetValueExW(opened, kRuntimeFolderValue, 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&number), sizeof number);
  ::RegCloseKey(opened);
  const SystemRuntimeRegistry registry;
  // EXPECT failures do not stop the test, so the key is still deleted afterwards.
  EXPECT_EQ(registry.read_string(RegistryRoot::CurrentUser, key, kRuntimeFolderValue),
            std::nullopt);
  ::RegDeleteKeyExW(HKEY_CURRENT_USER, key.c_str(), KEY_WOW64_32KEY, 0);
}

TEST(SystemRuntimeRegistry, ReadsPoliciesInTheTypesGroupPolicyWrites) {
  // A key of the test's own below the policies' root, removed afterwards.
  const std::wstring key = std::wstring(kPolicyKeyPrefix) + L"QvRegistryTest";
  HKEY opened = nullptr;
  // No view flag is given, so the key sits where both views see it.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &opened, nullptr),
            ERROR_SUCCESS);
  // Stores a string value with the same null-inclusive byte count as in the constructor.
  const auto set_text = [opened](const wchar_t* name, DWORD type, const std::wstring& value) {
    ::RegSetValueExW(opened, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  };
  set_text(L"quorvantelios.exe", REG_SZ, L"C:\\Runtimes\\Fixed 120");
  // The reference is expanded only when read, using the environment variable set just below.
  set_text(L"expanded", REG_EXPAND_SZ, L"%QV_POLICY_TEST_ROOT%\\rt");
  const DWORD one = 1;
  ::RegSetValueExW(opened, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                   sizeof one);
  const char bytes[] = {1, 2};
  ::RegSetValueExW(opened, L"binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes),
                   sizeof bytes);
  ::RegCloseKey(opened);
  ::SetEnvironmentVariableW(L"QV_POLICY_TEST_ROOT", L"D:\\Shared");

  const SystemRuntimeRegistry registry;
  constexpr RegistryRoot kCU = RegistryRoot::CurrentUser;
  // Value names are matched regardless of case.
  EXPECT_EQ(registry.read_policy(kCU, key, L"QUORVANTELIOS.EXE"), L"C:\\Runtimes\\Fixed 120");
  EXPECT_EQ(registry.read_policy(kCU, key, L"expanded"), L"D:\\Shared\\rt");
  // A DWORD is returned as its decimal text.
  EXPECT_EQ(registry.read_policy(kCU, key, L"number"), L"1");
  // Binary data is not turned into text.
  EXPECT_EQ(registry.read_policy(kCU, key, L"binary"), std::nullopt);
  EXPECT_EQ(registry.read_policy(kCU, key, L"missing"), std::nullopt);
  // The key exists only under HKCU, so the same lookup in HKLM finds nothing.
  EXPECT_EQ(registry.read_policy(RegistryRoot::LocalMachine, key, L"quorvantelios.exe"),
            std::nullopt);
  ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  ::SetEnvironmentVariableW(L"QV_POLICY_TEST_ROOT", nullptr);
}

}  // namespace
}  // namespace qv::shell::win32
