/*
 * Builds the environment of a child process from the caller's. current_environment copies the
 * caller's NAME=VALUE entries. environment_block drops those an added variable replaces, appends
 * the added ones, sorts everything by name ignoring case, and joins the result into one block of
 * NUL-ended entries with one extra NUL. Both steps find and compare names through entry_name and
 * compare_names.
 */
#include "platform/win/environment_block.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"

namespace qv::platform::win {
namespace {

// Deleter for the block from GetEnvironmentStringsW, which has to be given back through
// FreeEnvironmentStringsW.
struct EnvFree {
  void operator()(wchar_t* block) const { ::FreeEnvironmentStringsW(block); }
};

// A leading '=' belongs to the name ("=C:").
std::wstring_view entry_name(std::wstring_view entry) {
  // The search starts at index 1, so for "=C:=C:\x" the name is "=C:". An entry with no '=' is all
  // name.
  const std::size_t eq = entry.find(L'=', entry.empty() ? 0 : 1);
  return eq == std::wstring_view::npos ? entry : entry.substr(0, eq);
}

// Ordinal comparison with letter case ignored: Windows' own rule for variable names.
int compare_names(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

}  // namespace

std::vector<std::wstring> current_environment() {
  std::vector<std::wstring> entries;
  // The block is a run of NUL-ended entries closed by an empty one. A null block yields no
  // entries.
  const std::unique_ptr<wchar_t, EnvFree> block(::GetEnvironmentStringsW());
  if (!block) return entries;
  for (const wchar_t* at = block.get(); *at != L'\0';) {
    const std::wstring_view entry(at);
    entries.emplace_back(entry);
    // Steps past the entry and its NUL to the start of the next one.
    at += entry.size() + 1;
  }
  return entries;
}

Result<std::wstring, IoError> environment_block(const std::vector<std::wstring>& inherited,
                                                const std::vector<EnvVar>& added) {
  std::vector<std::wstring> wide_added;
  wide_added.reserve(added.size());
  for (const EnvVar& var : added) {
    // The two-character view holds both '=' and NUL, so both are searched for. A view built from
    // "=\0" alone would stop at the NUL.
    if (var.name.empty() ||
        var.name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) {
      return Unexpected{IoError::own("invalid environment variable name")};
    }
    if (var.value.find('\0') != std::string::npos) {
      return Unexpected{IoError::own("environment variable value holds a NUL character")};
    }
    wide_added.push_back(to_wide(var.name) + L"=" + to_wide(var.value));
  }

  // Views into `inherited` and `wide_added`, which both stay alive until the block is built.
  std::vector<std::wstring_view> entries;
  entries.reserve(inherited.size() + wide_added.size());
  for (const std::wstring& entry : inherited) {
    // An inherited entry is dropped when any added name matches its name. For example, "Path=..."
    // gives way to an added "PATH".
    const bool replaced = std::any_of(wide_added.begin(), wide_added.end(), [&](const auto& a) {
      return compare_names(entry_name(entry), entry_name(a)) == CSTR_EQUAL;
    });
    if (!replaced) entries.emplace_back(entry);
  }
  entries.insert(entries.end(), wide_added.begin(), wide_added.end());
  // stable_sort keeps entries with equal names, such as two added variables of the same name, in
  // their given order.
  std::stable_sort(entries.begin(), entries.end(), [](std::wstring_view a, std::wstring_view b) {
    return compare_names(entry_name(a), entry_name(b)) == CSTR_LESS_THAN;
  });

  std::wstring block;
  for (const std::wstring_view entry : entries) {
    block.append(entry);
    block.push_back(L'\0');
  }
  // An empty block is two NULs: the first would otherwise end it as an empty entry.
  if (block.empty()) block.push_back(L'\0');
  // The block's own closing NUL, after the last entry's NUL.
  block.push_back(L'\0');
  return block;
}

}  // namespace qv::platform::win
