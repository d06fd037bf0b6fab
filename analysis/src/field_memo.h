#pragma once
// What the line parser read from a field, remembered by the field's bytes. The same actors,
// abilities and effects come back line after line (a fight has a few dozen of each), and reading
// a field is a pure function of its bytes, so a field seen before is not read again: its parts
// are taken back as offsets into the new line's copy of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kezo/word_bytes.h"

namespace kezo {

// The parts read from one field: up to four views into it, and a small number (an actor's kind,
// whether it is present).
struct FieldParts {
  static constexpr std::size_t COUNT = 4;
  std::string_view part[COUNT];
  uint8_t tag = 0;
};

// A direct-mapped table: a field's slot is picked by a hash of its size and its first and last
// eight bytes; a field that lands on a taken slot replaces what was there.
class FieldTable {
 public:
  // Longer fields are read every time; every common field is shorter.
  static constexpr std::size_t MAX_FIELD = 70;

  // The parts remembered for these bytes, as views into `field`; false when none are.
  bool recall(std::string_view field, FieldParts& out) const {
    if (field.empty() || field.size() > MAX_FIELD) return false;
    const Slot& slot = slots_[slotOf(field)];
    if (slot.size != field.size() || std::memcmp(slot.bytes, field.data(), field.size()) != 0) {
      return false;
    }
    // Each part was within a field of these very bytes, so no bounds need checking.
    auto part = [&](std::size_t i) {
      return std::string_view(field.data() + slot.at[i], slot.length[i]);
    };
    static_assert(FieldParts::COUNT == 4);
    out.part[0] = part(0);
    out.part[1] = part(1);
    out.part[2] = part(2);
    out.part[3] = part(3);
    out.tag = slot.tag;
    return true;
  }

  // Remembers the parts read from `field`; each part must be empty or lie within it.
  void remember(std::string_view field, const FieldParts& parts) {
    if (field.empty() || field.size() > MAX_FIELD) return;
    Slot& slot = slots_[slotOf(field)];
    slot.size = static_cast<uint8_t>(field.size());
    std::memcpy(slot.bytes, field.data(), field.size());
    for (std::size_t i = 0; i < FieldParts::COUNT; ++i) {
      const std::string_view part = parts.part[i];
      slot.at[i] = part.empty() ? 0 : static_cast<uint8_t>(part.data() - field.data());
      slot.length[i] = static_cast<uint8_t>(part.size());
    }
    slot.tag = parts.tag;
  }

 private:
  static constexpr std::size_t SLOT_BITS = 6;

  struct Slot {
    uint8_t size = 0;  // 0: empty (an empty field is never remembered)
    uint8_t tag = 0;
    uint8_t at[FieldParts::COUNT] = {};
    uint8_t length[FieldParts::COUNT] = {};
    char bytes[MAX_FIELD] = {};
  };

  static std::size_t slotOf(std::string_view field) {
    const std::size_t n = field.size();
    uint64_t first = 0;
    uint64_t last = 0;
    if (n >= 8) {
      first = loadWord(field.data());
      last = loadWord(field.data() + n - 8);
    } else {
      std::memcpy(&first, field.data(), n);
    }
    const uint64_t mixed = (first ^ (last * 0x9e3779b97f4a7c15ULL) ^ n) * 0xff51afd7ed558ccdULL;
    return static_cast<std::size_t>(mixed >> (64 - SLOT_BITS));
  }

  Slot slots_[std::size_t{1} << SLOT_BITS];
};

// One table for each kind of field a line has: actors' names, abilities and effects.
struct FieldMemo {
  FieldTable actors;
  FieldTable abilities;
  FieldTable effects;
};

}  // namespace kezo
