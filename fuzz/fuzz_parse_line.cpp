// Any bytes as one line: the parser must neither crash nor read outside the line, and what it
// accepts must read the same again from its own raw text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kezo/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto event = kezo::parseLine(line);
  if (event) {
    std::string_view raw = event->raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (raw != line) std::abort();
    auto again = kezo::parseLine(raw);
    if (!again || again->time != event->time || again->effect != event->effect ||
        again->effectId != event->effectId ||
        again->value.has_value() != event->value.has_value() ||
        again->source.has_value() != event->source.has_value()) {
      std::abort();
    }
    if (event->effectDetail && event->effectDetail->empty()) std::abort();
  }
  // The pieces are public too and take arbitrary text.
  kezo::parseTimestamp(line);
  kezo::parseActor(line);
  kezo::parseNameId(line);
  kezo::parseValue(line);
  return 0;
}
