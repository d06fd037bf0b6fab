#pragma once
// A synthetic combat log: six characters fight one boss, so the program can be tried without the
// game. The text depends only on the options; the same seed gives the same bytes.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kezo {

// Every field is optional; an absent field takes its default, a given 0 or empty text is used
// as it is.
struct DemoOptions {
  std::optional<double> seconds;          // 180: length of the fight
  std::optional<double> seed;             // 42
  std::optional<std::string> bossName;    // "Vorrkh the Unbroken"
  std::optional<double> bossHp;           // 9,800,000: maximum and starting health
  std::optional<std::string> startClock;  // "21:14:03": time of day of EnterCombat
};

inline constexpr double DEMO_DEFAULT_SECONDS = 180;
inline constexpr double DEMO_DEFAULT_SEED = 42;
inline constexpr std::string_view DEMO_DEFAULT_BOSS_NAME = "Vorrkh the Unbroken";
inline constexpr double DEMO_DEFAULT_BOSS_HP = 9800000;
inline constexpr std::string_view DEMO_DEFAULT_START_CLOCK = "21:14:03";

struct DemoCharacter {
  std::string_view name;
  std::string_view role;  // "dps", "tank" or "heal"
  std::span<const std::string_view> abilities;
  double dps = 0;
  std::optional<double> hps;  // healers only
};

// The group, in the order generation and the random heal target use. The first writes the
// framing lines and so owns the log.
extern const std::array<DemoCharacter, 6> DEMO_ROSTER;

// 32-bit xorshift. The seed is truncated toward zero and wrapped modulo 2^32 (a seed that is not
// finite counts as 0); a state of 0 would stay 0 forever, so it becomes 1.
class DemoRandom {
 public:
  explicit DemoRandom(double seed);
  // A number from 0 to 0.99999 in steps of 0.00001.
  double next();
  uint32_t state() const { return state_; }

 private:
  uint32_t state_;
};

// The 15-digit id the demo gives a name: a polynomial hash over the name's UTF-16 code units
// (one step per character; characters beyond the BMP contribute their leading surrogate).
// Bytes that are not valid UTF-8 count as U+FFFD.
std::string nameHash(std::string_view text);

// HH:MM:SS.mmm of a time in ms, wrapped into one day in both directions.
std::string formatClock(int64_t ms);

// The whole log, lines joined with a line feed and one after the last. A start clock part that
// is not a number counts as 0, and a non-finite seconds or boss health takes its default, so the
// text never holds "NaN" times.
std::string generateDemoLog(const DemoOptions& options = {});

// The demo log as it is played back live: its text (as generateDemoLog writes it) and, for each
// line, when it falls due, in ms after the fight's EnterCombat; the lines before it are due at 0.
struct DemoPlayback {
  std::string text;
  std::vector<int64_t> dueMs;
};
DemoPlayback generateDemoPlayback(const DemoOptions& options = {});

// The same log a line at a time, each with its line feed and when it falls due (as in
// DemoPlayback), holding no more than one second of the fight: for logs of any length. The sink
// returns false to stop the log there.
using DemoLineSink = std::function<bool(std::string_view line, int64_t dueMs)>;
void streamDemoLog(const DemoOptions& options, const DemoLineSink& onLine);

}  // namespace kezo
