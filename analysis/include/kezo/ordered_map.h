#pragma once
// A map that iterates in first-insertion order. Fights are small (tens of actors, hundreds of
// abilities), and every consumer breaks ties by first-seen order, so entries live in a vector and
// an index gives constant-time look-ups by key.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kezo {

template <class Value>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, Value>;

  // Returns the value under key, creating it with make() when missing.
  template <class Make>
  Value& findOrCreate(std::string_view key, Make&& make) {
    auto it = index_.find(key);
    if (it != index_.end()) return entries_[it->second].second;
    index_.emplace(std::string(key), entries_.size());
    entries_.emplace_back(std::string(key), make());
    return entries_.back().second;
  }

  Value* find(std::string_view key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const Value* find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }

  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  // Transparent, so that look-ups by string_view (the parser's hot path) do not allocate.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

}  // namespace kezo
