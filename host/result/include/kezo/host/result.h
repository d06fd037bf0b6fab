// What a host call that can fail gives back: its value, or why it failed. The reason is text
// that reaches a person unchanged: a page's promise rejects with it, kezo-cli prints it.
//
//   Result<ReadChunk> readFrom(const std::string& path, uint64_t offset) {
//     auto file = os::File::openRead(path);
//     if (!file) return file.error();
//     ...
//     return ReadChunk{...};
//   }
//   if (!saved) return fail("the update could not be written to " + path);
//
// No caller branches on the kind of a failure, so a failure is its text and nothing more.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kezo::host {

struct Error {
  std::string message;
};

inline Error fail(std::string message) {
  return Error{std::move(message)};
}

template <class T = void>
class Result;

namespace detail {
// What a Result<T> takes as its value: anything a T is made from, except a failure.
template <class U, class T>
concept ValueOf =
    std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result<T>> &&
    !std::is_same_v<std::remove_cvref_t<U>, Error>;
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
 public:
  // A Result<std::string> is never in doubt: a failure's text is an Error, not a plain string.
  template <detail::ValueOf<T> U = T>
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// A call that gives nothing back but can fail; a default-made one succeeded.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const& { return *error_; }
  Error&& error() && { return *std::move(error_); }

 private:
  std::optional<Error> error_;
};

}  // namespace kezo::host
