/*
 * Converts bytes of uncertain encoding to UTF-8 and recognises log file names. The log decoding is
 * handed to the shared functions in namespace kezo, while utf8Lossy does its own repair.
 */
#include "kezo/host/log_files.h"
#include "text_rules.h"

namespace kezo::host {

std::string utf8Lossy(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8SequenceLength(bytes, i);
    // Zero means no sequence starts here: this one byte becomes U+FFFD and the scan resumes at the
    // next.
    if (n == 0) {
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

void latin1ToUtf8InPlace(std::string& bytes) {
  // Without the qualifier the name would find this very function and recurse endlessly.
  kezo::latin1ToUtf8InPlace(bytes);
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text(bytes);
  latin1ToUtf8InPlace(text);
  return text;
}

std::string_view decodeLogTextInto(std::string_view bytes, std::string& scratch) {
  return kezo::decodeLogTextInto(bytes, scratch);
}

std::string decodeLogText(std::string_view bytes) {
  std::string scratch;
  // Copied because the view may point into scratch, which dies on return.
  return std::string(decodeLogTextInto(bytes, scratch));
}

bool isCombatLogName(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name whose only dot is its first character has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  if (!equalsIgnoringAsciiCase(name.substr(dot + 1), "txt")) return false;
  if (!isValidUtf8(name)) return false;
  return startsWithIgnoringAsciiCase(name, "combat_");
}

}  // namespace kezo::host
