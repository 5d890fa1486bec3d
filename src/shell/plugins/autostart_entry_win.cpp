// The Run key: HKEY_LOCAL_MACHINE first, HKEY_CURRENT_USER when the machine's key refuses access.

#include <utility>

#include "platform/io_error.h"
#include "platform/win/command_line.h"
#include "platform/win/wide_text.h"
#include "shell/plugins/autostart_entry.h"
#include "shell/plugins/run_key_win.h"

namespace qv::shell::plugins::autostart {
namespace run_key {
namespace {

// Owns one registry handle, filled through out() and closed in the destructor. Copying is deleted
// so that no handle is closed twice.
class UniqueKey {
 public:
  UniqueKey() = default;
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  ~UniqueKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  // Use only on an empty holder: the opening call writes over the stored handle without closing
  // it.
  HKEY* out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// name is used only in error messages.
struct Root {
  HKEY key;
  const char* name;
};
const Root kMachine{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"};
const Root kUser{HKEY_CURRENT_USER, "HKEY_CURRENT_USER"};

// For example: "cannot write the start-at-login value under HKEY_CURRENT_USER: " followed by the
// OS error's text.
Unexpected<Error> registry_failure(const char* what, const Root& root, LSTATUS status) {
  return fail(std::string("cannot ") + what + " the start-at-login value under " + root.name +
              ": " + platform::io_error_text(platform::IoError::from_os(static_cast<int>(status))));
}

// The value's name is the application name converted to wide text; an empty name is refused.
Result<std::wstring> value_name(std::string_view app_name) {
  if (app_name.empty()) return fail("invalid application name for a start-at-login value");
  return platform::win::to_wide(app_name);
}

LSTATUS write_value(const Root& root, OpenRunKey open, const std::wstring& name,
                    const std::wstring& data) {
  UniqueKey key;
  // Opens with create set, so a missing Run key is made before the value is written.
  if (LSTATUS status = open(root.key, KEY_SET_VALUE, true, key.out()); status != ERROR_SUCCESS)
    return status;
  // The size in bytes includes the terminating null that REG_SZ data carries: a 10-character
  // command gives (10 + 1) * 2 = 22 bytes.
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()), bytes);
}

// Whether `root` holds the value; a missing key holds none.
Result<bool> has_value(const Root& root, OpenRunKey open, const std::wstring& name) {
  UniqueKey key;
  LSTATUS status = open(root.key, KEY_QUERY_VALUE, false, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return registry_failure("read", root, status);
  // All output parameters are null, so this call only tests whether the value exists.
  status = ::RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return registry_failure("read", root, status);
  return true;
}

Result<void> remove_value(const Root& root, OpenRunKey open, const std::wstring& name) {
  UniqueKey key;
  LSTATUS status = open(root.key, KEY_SET_VALUE, false, key.out());
  // A missing key holds no value, so there is nothing to remove.
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status == ERROR_ACCESS_DENIED) {
    // A key we may not change is fine as long as it holds no value of ours.
    auto present = has_value(root, open, name);
    if (!present) return Unexpected{present.error()};
    if (*present) return registry_failure("remove", root, status);
    return {};
  }
  if (status != ERROR_SUCCESS) return registry_failure("remove", root, status);
  status = ::RegDeleteValueW(key.get(), name.c_str());
  // A value that is already gone counts as removed.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return registry_failure("remove", root, status);
  }
  return {};
}

}  // namespace

LSTATUS open_system_run_key(HKEY root, REGSAM access, bool create, HKEY* key) {
  const std::wstring path(kRunKeyPath);
  if (create) {
    // REG_OPTION_NON_VOLATILE keeps the created key across restarts.
    return ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                             nullptr, key, nullptr);
  }
  return ::RegOpenKeyExW(root, path.c_str(), 0, access, key);
}

Result<std::wstring> value_data(const Entry& entry) {
  std::vector<std::wstring> args;
  args.reserve(entry.args.size());
  for (const auto& arg : entry.args) args.push_back(platform::win::to_wide(arg));
  // Joins the native wide executable path and the converted arguments into one command line; a
  // failure is reported with its I/O error text.
  auto line = platform::win::command_line(entry.executable.native(), args);
  if (!line) {
    return fail("cannot make the start-at-login command: " + platform::io_error_text(line.error()));
  }
  return std::move(line).value();
}

Result<void> enable(const Entry& entry, OpenRunKey open) {
  auto name = value_name(entry.app_name);
  if (!name) return Unexpected{name.error()};
  auto data = value_data(entry);
  if (!data) return Unexpected{data.error()};
  // The machine-wide key is tried first. Only access denied falls back to the user's key; any
  // other failure is reported as it is.
  LSTATUS status = write_value(kMachine, open, *name, *data);
  if (status == ERROR_SUCCESS) return {};
  if (status != ERROR_ACCESS_DENIED) return registry_failure("write", kMachine, status);
  status = write_value(kUser, open, *name, *data);
  if (status != ERROR_SUCCESS) return registry_failure("write", kUser, status);
  return {};
}

Result<void> disable(std::string_view app_name, OpenRunKey open) {
  auto name = value_name(app_name);
  if (!name) return Unexpected{name.error()};
  // Both keys, so that no entry survives whichever key enable wrote to.
  auto machine = remove_value(kMachine, open, *name);
  auto user = remove_value(kUser, open, *name);
  // Both removals run before either result is checked, and a failure on the machine key is
  // reported ahead of one on the user key.
  if (!machine) return machine;
  return user;
}

Result<bool> is_enabled(std::string_view app_name, OpenRunKey open) {
  auto name = value_name(app_name);
  if (!name) return Unexpected{name.error()};
  // The machine key comes first. The first key that holds the value, or the first read failure,
  // decides the result; it is false only when neither key holds the value.
  for (const Root& root : {kMachine, kUser}) {
    auto present = has_value(root, open, *name);
    if (!present || *present) return present;
  }
  return false;
}

}  // namespace run_key

Result<void> enable(const Entry& entry) {
  // The public functions bind the real registry opener, while the run_key versions take the opener
  // as a parameter so another one can be passed in.
  return run_key::enable(entry, run_key::open_system_run_key);
}

Result<void> disable(std::string_view app_name) {
  return run_key::disable(app_name, run_key::open_system_run_key);
}

Result<bool> is_enabled(std::string_view app_name) {
  return run_key::is_enabled(app_name, run_key::open_system_run_key);
}

}  // namespace qv::shell::plugins::autostart
