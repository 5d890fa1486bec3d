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
// A map may also stand over constant entries of the program (`over_constant`): it then owns
// nothing until the first insert, which copies the entries into storage of its own.
//
// Text keys are views: the map does not own their characters, which must outlive it. Every key
// of the context lives in constant data of the program.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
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
  using const_iterator = const Entry*;

  SortedMap() = default;
  SortedMap(const SortedMap& other) : owned_(other.owned_), constant_(other.constant_) {}
  SortedMap(SortedMap&& other) noexcept
      : owned_(std::move(other.owned_)), constant_(std::exchange(other.constant_, {})) {}
  SortedMap& operator=(const SortedMap& other) {
    if (this != &other) {
      owned_ = other.owned_;
      constant_ = other.constant_;
    }
    return *this;
  }
  SortedMap& operator=(SortedMap&& other) noexcept {
    owned_ = std::move(other.owned_);
    constant_ = std::exchange(other.constant_, {});
    return *this;
  }

  // `entries` must be sorted by key without repeats and outlive the map.
  static SortedMap over_constant(std::span<const Entry> entries) {
    SortedMap map;
    map.constant_ = entries;
    return map;
  }

  void reserve(std::size_t n) {
    own();
    owned_.reserve(n);
  }

  std::optional<V> insert(K key, V value) {
    own();
    auto at = lower_bound(key);
    if (at != owned_.end() && !(key < at->key)) {
      std::optional<V> old(std::move(at->value));
      at->value = std::move(value);
      return old;
    }
    owned_.insert(at, Entry{std::move(key), std::move(value)});
    return std::nullopt;
  }

  // The value under `key`, default-made when the key is new.
  V& try_emplace(K key) {
    own();
    auto at = lower_bound(key);
    if (at == owned_.end() || key < at->key) at = owned_.insert(at, Entry{std::move(key), V{}});
    return at->value;
  }

  template <class Q>
  const V* find(const Q& key) const {
    const auto all = entries();
    auto at = std::lower_bound(all.begin(), all.end(), key,
                               [](const Entry& e, const Q& k) { return e.key < k; });
    if (at == all.end() || key < at->key) return nullptr;
    return &at->value;
  }

  template <class Q>
  bool contains(const Q& key) const {
    return find(key) != nullptr;
  }

  std::span<const Entry> entries() const {
    return constant_.empty() ? std::span<const Entry>(owned_) : constant_;
  }
  std::size_t size() const { return entries().size(); }
  bool empty() const { return entries().empty(); }
  const_iterator begin() const { return entries().data(); }
  const_iterator end() const { return entries().data() + entries().size(); }
  const Entry& front() const { return entries().front(); }
  const Entry& back() const { return entries().back(); }

  friend bool operator==(const SortedMap& a, const SortedMap& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void own() {
    if (constant_.empty()) return;
    owned_.assign(constant_.begin(), constant_.end());
    constant_ = {};
  }

  typename std::vector<Entry>::iterator lower_bound(const K& key) {
    // Appending in ascending order is the common case: check the end first.
    if (owned_.empty() || owned_.back().key < key) return owned_.end();
    return std::lower_bound(owned_.begin(), owned_.end(), key,
                            [](const Entry& e, const K& k) { return e.key < k; });
  }

  std::vector<Entry> owned_;
  std::span<const Entry> constant_;  // non-empty: the entries, in constant storage
};

}  // namespace qv::shell::acl
