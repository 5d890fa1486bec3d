#pragma once
// A hash index over the keys of a built command table: one probe and one key comparison per
// lookup instead of a binary search whose keys all share "plugin:<name>|". Built once with the
// authority; it holds positions, not pointers, so it moves with the table.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/acl/command_grant.h"

namespace qv::shell::acl {

class KeyIndex {
 public:
  KeyIndex() = default;
  explicit KeyIndex(const CommandTable& table);

  // The grants under `key` in `table` (the table the index was built from), or nullptr.
  const GrantList* find(const CommandTable& table, std::string_view key) const;

 private:
  static std::uint64_t hash(std::string_view key);
  std::vector<std::uint32_t> slots_;  // position + 1 in the table; 0 is empty
  std::size_t mask_ = 0;
};

}  // namespace qv::shell::acl
