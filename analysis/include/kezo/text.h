#pragma once
// Character classes of the combat log format over UTF-8 text. Structural characters are ASCII;
// white space also includes the Unicode spaces (no-break space, the U+2000 block, line and
// paragraph separators, ideographic space, byte-order mark, ...), recognised from their UTF-8
// bytes. Bytes that are not valid UTF-8 are ordinary characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace kezo {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isWordChar(char c) { return isDigit(c) || isLetter(c) || c == '_'; }

// Byte length of the white-space character that starts at pos, or 0.
std::size_t whiteSpaceAt(std::string_view text, std::size_t pos);
// Byte length of the white-space character that ends just before end, or 0.
std::size_t whiteSpaceBefore(std::string_view text, std::size_t end);
// The position after the run of white space that starts at pos (pos itself when there is none).
std::size_t skipWhiteSpace(std::string_view text, std::size_t pos);

std::string_view trimStart(std::string_view text);
std::string_view trimEnd(std::string_view text);
std::string_view trim(std::string_view text);
inline bool isBlank(std::string_view text) { return trimStart(text).empty(); }

// The position just after the last line break (line feed, carriage return, U+2028, U+2029),
// or 0 when there is none: the text from there on holds only "any characters".
std::size_t afterLastLineBreak(std::string_view text);

// Length of the longest decimal ("-"? digits ("." digits)?) at pos, 0 when there is none.
std::size_t decimalLength(std::string_view text, std::size_t pos, bool allowSign = true);
// The value of text that decimalLength accepted whole, correctly rounded.
double decimalValue(std::string_view decimal);

std::string toLowerAscii(std::string_view text);

}  // namespace kezo
