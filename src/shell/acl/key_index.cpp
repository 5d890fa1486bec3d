/*
 * Builds an open-addressing table of 1-based positions into a command table's entries and looks
 * keys up by linear probing, comparing the full key only at occupied slots.
 */
#include "shell/acl/key_index.h"

#include <cstring>

namespace qv::shell::acl {

std::uint64_t KeyIndex::hash(std::string_view key) {
  // Eight bytes a step: a byte-wise hash costs more than the rest of a check.
  constexpr std::uint64_t kMultiplier = 0xff51afd7ed558ccdull;
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ key.size();
  const char* p = key.data();
  std::size_t left = key.size();
  for (; left >= 8; left -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, p, left);
  h = (h ^ tail) * kMultiplier;
  return h ^ (h >> 29);
}

KeyIndex::KeyIndex(const CommandTable& table) {
  if (table.empty()) return;
  std::size_t capacity = 8;
  while (capacity < 2 * table.size()) capacity *= 2;  // at most half full
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  std::uint32_t position = 0;
  for (const auto& entry : table) {
    std::size_t slot = hash(entry.key) & mask_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask_;
    // Positions follow the table's iteration order, so find() must be given that same, unchanged
    // table.
    slots_[slot] = ++position;
  }
}

const GrantList* KeyIndex::find(const CommandTable& table, std::string_view key) const {
  if (slots_.empty()) return nullptr;
  const auto entries = table.entries();
  for (std::size_t slot = hash(key) & mask_;; slot = (slot + 1) & mask_) {
    const std::uint32_t position = slots_[slot];
    if (position == 0) return nullptr;
    const auto& entry = entries[position - 1];
    if (entry.key == key) return &entry.value;
  }
}

}  // namespace qv::shell::acl
