// Any text through the JSON reader, which reads the history and settings back from the page's
// storage: it must give a value or nothing, never a number that is not finite, and stored fights
// that it accepts must write back to text that reads again to the very same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kezo/json.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkValue(const kezo::JsonValue& value, int depth) {
  check(depth <= 257);
  if (value.type == kezo::JsonValue::Type::Number) check(std::isfinite(value.number));
  for (const kezo::JsonValue& item : value.items) checkValue(item, depth + 1);
  for (const kezo::JsonMember& member : value.members) checkValue(member.value, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = kezo::parseJson(text)) checkValue(*value, 1);

  if (auto fights = kezo::storedFightsFromJson(text)) {
    std::string written = kezo::storedFightsToJson(*fights);
    check(kezo::parseJson(written).has_value());
    auto again = kezo::storedFightsFromJson(written);
    check(again.has_value() && again->size() == fights->size());
    check(kezo::storedFightsToJson(*again) == written);
  }
  if (auto summary = kezo::fightSummaryFromJson(text)) {
    std::string written = kezo::summaryToJson(*summary);
    auto again = kezo::fightSummaryFromJson(written);
    check(again.has_value() && kezo::summaryToJson(*again) == written);
  }
  return 0;
}
