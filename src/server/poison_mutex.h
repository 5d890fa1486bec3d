#pragma once
// A mutex around a value that remembers when a holder left its critical section by an
// exception: the value may then be half changed. A poisoned lock can still be taken and
// released; each guard tells whether the lock was poisoned when it was taken.

#include <atomic>
#include <exception>
#include <mutex>

namespace qv::server {

template <class T>
class PoisonMutex {
 public:
  constexpr PoisonMutex() = default;
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  class [[nodiscard]] Guard {
   public:
    explicit Guard(PoisonMutex& owner)
        : owner_(owner), exceptions_at_lock_(std::uncaught_exceptions()) {
      owner_.mutex_.lock();
      poisoned_ = owner_.poisoned_.load();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      // Poisons only when this holder is unwinding now and was not when it took the lock.
      if (std::uncaught_exceptions() > exceptions_at_lock_) owner_.poisoned_.store(true);
      owner_.mutex_.unlock();
    }

    bool poisoned() const { return poisoned_; }
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

   private:
    PoisonMutex& owner_;
    int exceptions_at_lock_;
    bool poisoned_ = false;
  };

  // Waits for the lock.
  Guard lock() { return Guard(*this); }
  bool is_poisoned() const { return poisoned_.load(); }
  void clear_poison() { poisoned_.store(false); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace qv::server
