#pragma once
// Result<T, E>: a value or an error, for operations that can fail. C++20 has no std::expected;
// this is the small subset the project uses. Accessing the wrong alternative is a programming
// error and aborts (it is checked in every build type).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qv {

// The error of most fallible operations: a text meant for people.
struct Error {
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

inline Unexpected<Error> fail(std::string message) {
  return {Error{std::move(message)}};
}

namespace detail {
[[noreturn]] inline void bad_result_access(const char* what) {
  std::fprintf(stderr, "bad result access: %s\n", what);
  std::abort();
}
}  // namespace detail

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <class G>
  Result(Unexpected<G> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    if (!ok()) detail::bad_result_access("value() on an error");
    return std::get<0>(v_);
  }
  const T& value() const& {
    if (!ok()) detail::bad_result_access("value() on an error");
    return std::get<0>(v_);
  }
  T&& value() && {
    if (!ok()) detail::bad_result_access("value() on an error");
    return std::get<0>(std::move(v_));
  }
  const E& error() const& {
    if (ok()) detail::bad_result_access("error() on a value");
    return std::get<1>(v_);
  }
  E&& error() && {
    if (ok()) detail::bad_result_access("error() on a value");
    return std::get<1>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

// Result<void>: success or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class G>
  Result(Unexpected<G> u) : err_(E(std::move(u.error))), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& {
    if (ok()) detail::bad_result_access("error() on a value");
    return err_;
  }
  E&& error() && {
    if (ok()) detail::bad_result_access("error() on a value");
    return std::move(err_);
  }

 private:
  E err_{};
  bool failed_ = false;
};

}  // namespace qv
