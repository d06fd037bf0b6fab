#pragma once
// A sequence whose elements never move once added: each lives in its own allocation and the
// sequence holds pointers to them. Adding the ten-thousandth actor of a crowd moves pointers,
// not the actors before it, and a fight of three actors costs three small allocations (a deque
// would take a block of sixteen actors at once in some standard libraries).
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace kezo {

template <class T>
class StableSequence {
 public:
  template <class Pointer, class Reference>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Pointer;
    using reference = Reference;

    Iterator() = default;
    explicit Iterator(const std::unique_ptr<T>* at) : at_(at) {}
    Reference operator*() const { return **at_; }
    Pointer operator->() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const std::unique_ptr<T>* at_ = nullptr;
  };
  using iterator = Iterator<T*, T&>;
  using const_iterator = Iterator<const T*, const T&>;

  template <class... Args>
  T& emplace_back(Args&&... args) {
    items_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return *items_.back();
  }
  T& back() { return *items_.back(); }
  const T& back() const { return *items_.back(); }
  T& operator[](std::size_t i) { return *items_[i]; }
  const T& operator[](std::size_t i) const { return *items_[i]; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

  iterator begin() { return iterator(items_.data()); }
  iterator end() { return iterator(items_.data() + items_.size()); }
  const_iterator begin() const { return const_iterator(items_.data()); }
  const_iterator end() const { return const_iterator(items_.data() + items_.size()); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace kezo
