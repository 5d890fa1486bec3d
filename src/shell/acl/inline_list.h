/*
 * A small-buffer list: up to N elements are constructed in place in an aligned byte array. The
 * first insert past N moves them all into a std::vector, which then holds every element until
 * clear() returns the list to inline mode. `spilled_` says which store is live and `size_` counts
 * the elements in either, so data(), iteration and span() always see one contiguous range. A move
 * hands over the vector when the list is spilled, leaving heap elements where they were, but
 * relocates inline elements one by one.
 */
#pragma once
// A list that keeps up to N elements inside itself and moves to the heap only beyond that. Grants
// hold one window pattern and keys hold one or two grants, so with this the 101 grants of the
// context cost no allocation of their own. Elements are contiguous in either mode.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv::shell::acl {

template <class T, std::size_t N>
class InlineList {
  static_assert(N > 0);

 public:
  InlineList() = default;
  InlineList(std::initializer_list<T> items) {
    for (const T& item : items) push_back(item);
  }
  InlineList(const InlineList& other) {
    for (const T& item : other) push_back(item);
  }
  InlineList(InlineList&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    take(std::move(other));
  }
  // Copying first and clearing afterwards leaves this list unchanged if copying an element throws.
  InlineList& operator=(const InlineList& other) {
    if (this != &other) {
      InlineList copy(other);
      clear();
      take(std::move(copy));
    }
    return *this;
  }
  InlineList& operator=(InlineList&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      clear();
      take(std::move(other));
    }
    return *this;
  }
  ~InlineList() { clear(); }

  void push_back(T item) { emplace_back(std::move(item)); }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    // Once spilled, every new element goes to the vector until clear().
    if (!spilled_ && size_ < N) {
      T* made = ::new (raw(size_)) T(std::forward<Args>(args)...);
      ++size_;
      return *made;
    }
    if (!spilled_) spill();
    T& made = heap_.emplace_back(std::forward<Args>(args)...);
    size_ = heap_.size();
    return made;
  }

  void clear() {
    if (spilled_) {
      heap_.clear();
      spilled_ = false;
    } else {
      for (std::size_t i = 0; i < size_; ++i) std::destroy_at(slot(i));
    }
    size_ = 0;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return spilled_ ? heap_.data() : first(); }
  const T* data() const { return spilled_ ? heap_.data() : first(); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  std::span<const T> span() const { return {data(), size_}; }

  // Equal only with the same size and equal elements in the same order; whether each list is
  // inline or on the heap does not matter.
  friend bool operator==(const InlineList& a, const InlineList& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  void* raw(std::size_t i) { return storage_ + i * sizeof(T); }
  // Only for slots that hold an element.
  T* slot(std::size_t i) { return std::launder(reinterpret_cast<T*>(raw(i))); }
  const T* slot(std::size_t i) const {
    return std::launder(reinterpret_cast<const T*>(storage_ + i * sizeof(T)));
  }
  // An empty inline list still returns the buffer's address, so begin() == end() and span() is
  // empty without touching an element.
  T* first() { return size_ > 0 ? slot(0) : reinterpret_cast<T*>(storage_); }
  const T* first() const { return size_ > 0 ? slot(0) : reinterpret_cast<const T*>(storage_); }

  void spill() {
    // Reserves room for twice the inline count up front. For example, with N = 2 the third element
    // lands in a vector of capacity 4.
    heap_.reserve(N * 2);
    for (std::size_t i = 0; i < size_; ++i) {
      heap_.push_back(std::move(*slot(i)));
      std::destroy_at(slot(i));
    }
    spilled_ = true;
  }

  // Leaves `other` empty.
  void take(InlineList&& other) {
    // This list must already be empty, because inline elements are constructed over raw(i) without
    // destroying anything there. A spilled source gives up its vector, so its elements keep their
    // addresses; an inline source's elements move into this list's own bytes, so pointers or spans
    // into them do not follow the move.
    if (other.spilled_) {
      heap_ = std::move(other.heap_);
      spilled_ = true;
      size_ = heap_.size();
      other.heap_.clear();
      other.spilled_ = false;
    } else {
      for (std::size_t i = 0; i < other.size_; ++i) {
        ::new (raw(i)) T(std::move(*other.slot(i)));
        std::destroy_at(other.slot(i));
      }
      size_ = other.size_;
    }
    other.size_ = 0;
  }

  // Raw bytes, not T objects: only the first size_ slots hold live elements, and only while the
  // list is not spilled.
  alignas(T) std::byte storage_[sizeof(T) * N];
  std::vector<T> heap_;
  std::size_t size_ = 0;
  bool spilled_ = false;
};

}  // namespace qv::shell::acl
