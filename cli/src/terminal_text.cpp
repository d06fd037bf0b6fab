#include "terminal_text.h"

namespace kezo::cli {

namespace {

void appendEscaped(std::string& out, unsigned code) {
  constexpr char HEX[] = "0123456789abcdef";
  out += "\\x";
  out += HEX[(code >> 4) & 0xF];
  out += HEX[code & 0xF];
}

// Bytes of the well-formed UTF-8 character starting at text[i], or 0 when it is not one.
size_t characterLength(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
      appendEscaped(out, byte);
      ++i;
      continue;
    }
    size_t length = characterLength(text, i);
    if (length == 0) {
      // Not UTF-8: a terminal set to an 8-bit character set reads 0x80 to 0x9F as controls.
      if (byte >= 0x80 && byte <= 0x9F) {
        appendEscaped(out, byte);
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    auto second = length == 2 ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (byte == 0xC2 && second <= 0x9F) {
      appendEscaped(out, second);  // U+0080 to U+009F
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace kezo::cli
