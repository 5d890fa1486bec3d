/*
 * Builds a child's environment block. Each inherited "NAME=VALUE" entry is kept unless an added
 * variable has the same name. Names are compared byte for byte, or with ASCII letters folded, as
 * EnvNameCase says. The added variables follow the kept entries.
 */
#include "platform/environment.h"

namespace qv::platform {
namespace {

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool names_equal(std::string_view a, std::string_view b, EnvNameCase name_case) {
  // Only the ASCII letters A to Z fold; every other byte, including those of UTF-8 sequences, must
  // match exactly.
  if (a.size() != b.size()) return false;
  if (name_case == EnvNameCase::Sensitive) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view env_entry_name(std::string_view entry) {
  // Searching from index 1 keeps a leading '=' in the name: "=C:=C:\x" finds '=' at 3 and gives
  // "=C:". An entry without '=' is all name, and an empty entry gives an empty name.
  const std::size_t eq = entry.find('=', entry.empty() ? 0 : 1);
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

std::vector<std::string> merge_environment(const std::vector<std::string>& inherited,
                                           const std::vector<EnvVar>& added,
                                           EnvNameCase name_case) {
  std::vector<std::string> out;
  out.reserve(inherited.size() + added.size());
  for (const std::string& entry : inherited) {
    const std::string_view name = env_entry_name(entry);
    bool replaced = false;
    for (const EnvVar& var : added) {
      if (names_equal(name, var.name, name_case)) {
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(entry);
  }
  // Each added variable is appended, so two added variables with the same name both appear.
  for (const EnvVar& var : added) out.push_back(var.name + "=" + var.value);
  return out;
}

}  // namespace qv::platform
