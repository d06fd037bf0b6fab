#pragma once
// A map that iterates in first-insertion order. Every consumer breaks ties by first-seen order, so
// entries live in a sequence in that order and an open-addressed index of entry numbers gives
// constant-time look-ups by key. Each key is stored once (in its entry), and a caller that looks
// the same text up in several maps can hash it once and pass the hash along.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kezo/word_bytes.h"

namespace kezo {

// The hash every OrderedMap uses: eight bytes at a time, the last (partial) word read as the
// eight bytes that end the key, so short names cost a few multiplies and no byte loop.
inline uint64_t hashKey(std::string_view key) {
  constexpr uint64_t MULTIPLIER = 0x9e3779b97f4a7c15ULL;
  const char* p = key.data();
  std::size_t n = key.size();
  uint64_t h = 0x243f6a8885a308d3ULL ^ (n * MULTIPLIER);
  auto mix = [&](uint64_t word) {
    h ^= word;
    h *= MULTIPLIER;
    h ^= h >> 29;
  };
  // The length is in the seed, so overlapping reads of the same bytes cannot make two keys alike.
  if (n >= 8) {
    for (; n > 8; n -= 8, p += 8) mix(loadWord(p));
    mix(loadWord(p + n - 8));
  } else if (n >= 4) {
    mix((uint64_t{loadHalf(p)} << 32) | loadHalf(p + n - 4));
  } else if (n > 0) {
    mix(uint64_t{static_cast<unsigned char>(p[0])} |
        (uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
        (uint64_t{static_cast<unsigned char>(p[n - 1])} << 16));
  }
  h *= MULTIPLIER;
  return h ^ (h >> 32);
}

inline bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

// Entries live in Sequence: std::vector, or StableSequence (stable_sequence.h) where values are
// large and many.
template <class Value, template <class...> class Sequence = std::vector>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, Value>;

  // Returns the value under key, creating it with make() when missing.
  template <class Make>
  Value& findOrCreate(std::string_view key, Make&& make) {
    return findOrCreate(key, hashKey(key), std::forward<Make>(make));
  }
  // The same, with hash = hashKey(key) already known.
  template <class Make>
  Value& findOrCreate(std::string_view key, uint64_t hash, Make&& make) {
    return entries_[findOrCreateIndex(key, hash, std::forward<Make>(make))].second;
  }
  // The same, giving the entry's number: entries are numbered 0, 1, … in insertion order, so a
  // caller can keep its own facts about an entry in a vector beside the map.
  template <class Make>
  std::size_t findOrCreateIndex(std::string_view key, uint64_t hash, Make&& make) {
    std::size_t slot = slotOf(key, hash);
    if (slots_.empty() || slots_[slot] == 0) {
      entries_.emplace_back(std::string(key), make());
      hashes_.push_back(hash);
      if (slots_.empty() || (entries_.size() + 1) * 4 > slots_.size() * 3) {
        rebuild();
      } else {
        slots_[slot] = static_cast<uint32_t>(entries_.size());
      }
      return entries_.size() - 1;
    }
    return slots_[slot] - 1;
  }
  Value& valueAt(std::size_t index) { return entries_[index].second; }
  const Value& valueAt(std::size_t index) const { return entries_[index].second; }

  Value* find(std::string_view key) { return find(key, hashKey(key)); }
  const Value* find(std::string_view key) const { return find(key, hashKey(key)); }
  Value* find(std::string_view key, uint64_t hash) {
    std::size_t slot = slotOf(key, hash);
    return slots_.empty() || slots_[slot] == 0 ? nullptr : &entries_[slots_[slot] - 1].second;
  }
  const Value* find(std::string_view key, uint64_t hash) const {
    std::size_t slot = slotOf(key, hash);
    return slots_.empty() || slots_[slot] == 0 ? nullptr : &entries_[slots_[slot] - 1].second;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    hashes_.clear();
    slots_.clear();
  }

  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  // The slot that holds key, or the empty slot where it would go; 0 when there are no slots.
  std::size_t slotOf(std::string_view key, uint64_t hash) const {
    if (slots_.empty()) return 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
      uint32_t held = slots_[slot];
      if (held == 0) return slot;
      if (hashes_[held - 1] == hash && sameText(entries_[held - 1].first, key)) return slot;
    }
  }

  // Slots at most three quarters full, so a probe ends soon at an empty one.
  void rebuild() {
    std::size_t size = 8;
    while ((entries_.size() + 1) * 4 > size * 3) size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t slot = static_cast<std::size_t>(hashes_[i]) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = static_cast<uint32_t>(i + 1);
    }
  }

  Sequence<Entry> entries_;
  std::vector<uint64_t> hashes_;  // hashKey of each entry's key
  std::vector<uint32_t> slots_;   // entry number + 1, or 0 for an empty slot
};

}  // namespace kezo
