#pragma once
// The last blows and heals that reached each friendly actor in the open fight, kept so that a
// death can be reviewed. Each actor holds a fixed ring of RECAP_LIMIT entries whose strings are
// reused, so remembering an event allocates nothing once the ring has filled.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/fight.h"
#include "kezo/ordered_map.h"

namespace kezo {

struct LineEvent;

class RecentBlows {
 public:
  void clear() { byActor_.clear(); }

  // An event with a value whose target is the actor under `key` (keyHash = hashKey(key)).
  void remember(std::string_view key, uint64_t keyHash, int64_t t, const LineEvent& event,
                bool heal, std::string_view ability);

  // What reached the actor in the RECAP_WINDOW_MS up to `deathTime`, oldest first, at most
  // RECAP_LIMIT entries (the latest).
  std::vector<RecapEntry> recap(std::string_view key, int64_t deathTime) const;

 private:
  struct Blow {
    int64_t t = 0;
    bool heal = false;
    bool hasSource = false;
    std::string source;
    std::string ability;
    double amount = 0;
    std::optional<double> effective;
    bool crit = false;
    std::optional<double> absorbed;
    std::string mitigation;  // as written (lower-cased for a recap); empty when none
    // The target's health as written: read as a number only for a recap, since most blows are
    // never reviewed.
    std::string hpText;
  };
  struct Ring {
    std::array<Blow, RECAP_LIMIT> blows;
    std::size_t next = 0;   // where the next blow goes
    std::size_t count = 0;  // blows held, up to RECAP_LIMIT
  };
  OrderedMap<Ring> byActor_;
};

}  // namespace kezo
