#pragma once
// A map kept as one sorted array: the authority's tables are built once and then only searched,
// so a flat array (one allocation, binary search, cache-friendly) serves better than a tree.
//
// Keys compare byte by byte, a key that is a prefix of another sorting first: for text keys this
// is std::string_view's own order (char_traits<char> compares as unsigned char).
//
// Inserting a key that is present replaces the value, keeps the stored key, and hands the old
// value back to the caller. Inserting keys in ascending order appends without moving anything.
//
// Text keys are views: the map does not own their characters, which must outlive it. Every key
// of the context lives in constant data of the program.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace qv::shell::acl {

template <class K, class V>
class SortedMap {
 public:
  struct Entry {
    K key;
    V value;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  using const_iterator = typename std::vector<Entry>::const_iterator;

  SortedMap() = default;

  void reserve(std::size_t n) { entries_.reserve(n); }

  std::optional<V> insert(K key, V value) {
    auto at = lower_bound(key);
    if (at != entries_.end() && !(key < at->key)) {
      std::optional<V> old(std::move(at->value));
      at->value = std::move(value);
      return old;
    }
    entries_.insert(at, Entry{std::move(key), std::move(value)});
    return std::nullopt;
  }

  template <class Q>
  const V* find(const Q& key) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, const Q& k) { return e.key < k; });
    if (at == entries_.end() || key < at->key) return nullptr;
    return &at->value;
  }

  template <class Q>
  bool contains(const Q& key) const {
    return find(key) != nullptr;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const Entry& front() const { return entries_.front(); }
  const Entry& back() const { return entries_.back(); }

  friend bool operator==(const SortedMap&, const SortedMap&) = default;

 private:
  typename std::vector<Entry>::iterator lower_bound(const K& key) {
    // Appending in ascending order is the common case: check the end first.
    if (entries_.empty() || entries_.back().key < key) return entries_.end();
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const Entry& e, const K& k) { return e.key < k; });
  }

  std::vector<Entry> entries_;
};

}  // namespace qv::shell::acl
