#pragma once
// Threads with a name and a stack size. A body that ends by an exception ends its thread alone:
// the failure is reported on standard error ("thread '<name>' failed: <what>") and seen by join.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace qv::platform {

struct ThreadOptions {
  std::string name;            // empty: no name; the system may shorten it (15 bytes on Linux)
  std::size_t stack_size = 0;  // 0: the platform's default
};

// The body of a thread: any callable without arguments, also one that can only be moved.
class ThreadBody {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ThreadBody>>>
  ThreadBody(F&& body)  // NOLINT: implicit, so that a lambda can be passed directly
      : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(body))) {}
  void operator()() { impl_->call(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call() = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F&& f) : body(std::move(f)) {}
    explicit Impl(const F& f) : body(f) {}
    void call() override { body(); }
    F body;
  };
  std::unique_ptr<Base> impl_;
};

// The handle of a started thread. Releasing it without join detaches the thread.
class ThreadHandle {
 public:
  struct State;
  ThreadHandle() = default;
  ThreadHandle(std::uintptr_t native, std::shared_ptr<State> state)
      : native_(native), state_(std::move(state)) {}
  ThreadHandle(ThreadHandle&& other) noexcept
      : native_(other.native_), state_(std::move(other.state_)) {
    other.native_ = 0;
  }
  ThreadHandle& operator=(ThreadHandle&& other) noexcept {
    if (this != &other) {
      detach();
      native_ = other.native_;
      state_ = std::move(other.state_);
      other.native_ = 0;
    }
    return *this;
  }
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;
  ~ThreadHandle() { detach(); }

  bool joinable() const { return state_ != nullptr; }
  // Waits without a time limit for the thread's end. False when its body ended by an exception.
  bool join();
  void detach();

 private:
  std::uintptr_t native_ = 0;
  std::shared_ptr<State> state_;
};

// The one line a thread whose body ended by an exception leaves on standard error:
// "thread '<name>' failed: <what>" ("<unnamed>" for a thread without a name).
void report_thread_failure(const std::string& name, const char* what);

// Starts `body` on a new thread. The error is the system's diagnostic text.
Result<ThreadHandle> start_thread(ThreadOptions options, ThreadBody body);

// A thread without a name, with the default stack size.
inline Result<ThreadHandle> spawn_thread(ThreadBody body) {
  return start_thread(ThreadOptions{}, std::move(body));
}

// A started thread whose body gives a value of type T.
template <class T>
class JoinHandle {
 public:
  JoinHandle(ThreadHandle thread, std::shared_ptr<std::optional<T>> slot)
      : thread_(std::move(thread)), slot_(std::move(slot)) {}
  // The body's value, or nothing when the body ended by an exception.
  std::optional<T> join() {
    if (!thread_.join()) return std::nullopt;
    return std::move(*slot_);
  }

 private:
  ThreadHandle thread_;
  std::shared_ptr<std::optional<T>> slot_;
};

template <>
class JoinHandle<void> {
 public:
  explicit JoinHandle(ThreadHandle thread) : thread_(std::move(thread)) {}
  // False when the body ended by an exception.
  bool join() { return thread_.join(); }

 private:
  ThreadHandle thread_;
};

// Starts `body` on a thread named `name` with a stack of `stack_size` bytes; join gives the
// body's value.
template <class F>
auto spawn_named_thread(std::string name, std::size_t stack_size, F body)
    -> Result<JoinHandle<std::invoke_result_t<F&>>> {
  using T = std::invoke_result_t<F&>;
  ThreadOptions options{std::move(name), stack_size};
  if constexpr (std::is_void_v<T>) {
    auto started = start_thread(std::move(options), std::move(body));
    if (!started) return Unexpected{started.error()};
    return JoinHandle<void>(std::move(started).value());
  } else {
    auto slot = std::make_shared<std::optional<T>>();
    auto started = start_thread(
        std::move(options), [slot, body = std::move(body)]() mutable { slot->emplace(body()); });
    if (!started) return Unexpected{started.error()};
    return JoinHandle<T>(std::move(started).value(), std::move(slot));
  }
}

}  // namespace qv::platform
