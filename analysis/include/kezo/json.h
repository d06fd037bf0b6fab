#pragma once
// JSON text of the summary types, written as the pages' JSON.stringify writes them (the history
// in local storage holds this text), and a small reader for the same forms coming back from the
// pages. Standard library only; the core is built for WebAssembly too.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kezo/summary.h"

namespace kezo {

// --- Writing ---------------------------------------------------------------------------------

// A double as JavaScript's Number-to-String writes it: shortest round-trip digits, decimal
// notation for 1e-7 <= |x| < 1e21, "1e+21" / "1.5e-7" otherwise; -0 is "0"; NaN and
// infinities are "null" (as JSON.stringify writes them).
std::string jsonNumber(double x);

// A quoted JSON string: \" \\ \b \f \n \r \t, other control characters as \u00xx, everything
// else (UTF-8 included) passed through.
std::string jsonString(std::string_view text);

void appendJsonNumber(std::string& out, double x);
void appendJsonString(std::string& out, std::string_view text);

// Members in field order; absent optional members are left out. A stored fight's per-actor
// seconds ("actorTimelines") are written compactly, each series one text of whole numbers in base
// 36 separated by commas, with a zero as nothing, a long run of zeros as "~" and its length and
// trailing zeros left out ("a1,,2bz" is 361, 0, 3023; "~1jj,a1" 1999 zeros, then 361); the
// owner's are left out as they equal the timeline's points.
std::string summaryToJson(const FightSummary& summary);
std::string storedFightToJson(const StoredFight& fight);
// The same text handed to `piece` in consecutive parts of about `pieceSize` bytes or more, each
// cut between two whole values (never inside a string or a UTF-8 sequence): a crowd's fight then
// never needs its whole text in memory at once. The view is valid during the call only.
template <class Piece>
void storedFightToJsonPieces(const StoredFight& fight, std::size_t pieceSize, Piece&& piece);
std::string storedFightsToJson(const std::vector<StoredFight>& fights);
std::string metricValuesToJson(const MetricValues& values);
// One actor's abilities and targets as its fight's stored form writes them:
// {"abilities":{"damage":[…],"healing":[…],"taken":[…]},"targets":[…]}. Its seconds go as numbers.
std::string actorDetailToJson(const ActorDetail& detail);

// --- Reading ---------------------------------------------------------------------------------

struct JsonMember;

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;  // of an array
  // Of an object, in document order. A named member type rather than std::pair keeps the
  // recursive type valid for every standard library (libstdc++ checks pair's completeness here).
  std::vector<JsonMember> members;

  // The last member of that name (as JSON.parse keeps it), or null when missing or not an object.
  const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Strict RFC 8259 text (surrounding white space allowed); nothing on any error, including
// nesting deeper than 256 levels. Lone surrogates in \u escapes become U+FFFD.
std::optional<JsonValue> parseJson(std::string_view text);

// Unknown members are ignored and absent optional members stay absent; a required member that is
// missing or of the wrong type gives nothing. A StoredFight's text reads as a FightSummary too.
std::optional<FightSummary> fightSummaryFromJson(std::string_view text);
std::optional<StoredFight> storedFightFromJson(std::string_view text);
std::optional<std::vector<StoredFight>> storedFightsFromJson(std::string_view text);

std::optional<FightSummary> fightSummaryFromJson(const JsonValue& value);
std::optional<StoredFight> storedFightFromJson(const JsonValue& value);

// One stored series text (see storedFightToJson) as numbers, for a fight of `seconds` seconds: an
// entry that is not a base-36 number reads as 0, and a run of zeros that leaves no room for a
// value within the fight's seconds is where the series ends. Trailing zeros stay left out.
std::vector<double> decodeSeries(std::string_view text, std::size_t seconds);
// One of an actor's series as its stored form reads back (whole numbers, trailing zeros left out).
std::vector<double> storedSeries(const ActorSeconds& points, double ActorPoint::*field,
                                 std::size_t seconds);

// --- Details ---------------------------------------------------------------------------------

namespace json_detail {
// Where the pieces of storedFightToJsonPieces go: the writer offers its text at the end of each
// whole value, and the sink takes it once it has grown to `size`.
struct PieceSink {
  std::string* text = nullptr;
  std::size_t size = 0;
  void (*take)(void* context, std::string_view piece) = nullptr;
  void* context = nullptr;
};
void storedFightToJsonPieces(const StoredFight& fight, PieceSink& sink);
}  // namespace json_detail

template <class Piece>
void storedFightToJsonPieces(const StoredFight& fight, std::size_t pieceSize, Piece&& piece) {
  std::string text;
  json_detail::PieceSink sink{&text, pieceSize,
                              [](void* context, std::string_view part) {
                                (*static_cast<std::remove_reference_t<Piece>*>(context))(part);
                              },
                              &piece};
  json_detail::storedFightToJsonPieces(fight, sink);
}

}  // namespace kezo
