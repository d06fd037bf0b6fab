/*
 * Returns failures as values instead of throwing them. Callers test ok() first and then read
 * either value() or error(); reading the wrong one makes std::get throw std::bad_variant_access.
 */
#pragma once
// A value or the one failure text that reaches the page.

#include <string>
#include <utility>
#include <variant>

namespace kezo::update {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) {
  return Failure{std::move(text)};
}

template <class T>
class [[nodiscard]] Expected {
 public:
  // Both constructors are implicit, so a function can return either a plain T or fail("...").
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // Called on an rvalue, this lets the value be moved out instead of copied; ok() stays true
  // afterwards.
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const { return std::get<1>(state_).text; }
  Failure failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// Stands in for void, which a variant cannot hold.
struct Done {};
using Status = Expected<Done>;
inline Status success() {
  return Done{};
}

}  // namespace kezo::update
