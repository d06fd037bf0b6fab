/*
 * Reads keyboard shortcuts typed as text and writes them back in two notations. parseShortcut
 * splits at the plus signs, takes the last part as the key and the others as modifiers, and yields
 * one canonical form. From that form shortcutLabel builds the text to show, which parses back to
 * the same shortcut, and shortcutAccelerator builds the form with modifiers in angle brackets and
 * X key names. Both expect a key name as canonicalKey spells it.
 */
#include "kezo/shell/shortcut.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace kezo::shell {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Named keys: what the settings show, the X key name, and whether it may stand alone.
struct NamedKey {
  std::string_view label;
  std::string_view keysym;
  bool alone;
};
constexpr std::array<NamedKey, 11> kNamedKeys{{
    {"Insert", "Insert", false},
    {"Delete", "Delete", false},
    {"Home", "Home", false},
    {"End", "End", false},
    {"PageUp", "Page_Up", false},
    {"PageDown", "Page_Down", false},
    {"Up", "Up", false},
    {"Down", "Down", false},
    {"Left", "Left", false},
    {"Right", "Right", false},
    {"Pause", "Pause", true},
}};

// Accepts F1 to F24 with a capital F. "F0" and "F05" fail on the leading zero, "F25" on the range.
bool isFunctionKey(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return false;
  int n = 0;
  for (char c : key.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    n = n * 10 + (c - '0');
  }
  return key[1] != '0' && n >= 1 && n <= 24;
}

// The canonical name of a key token, or nothing when it is not a key that can be grabbed.
std::optional<std::string> canonicalKey(std::string_view token) {
  // Length is in bytes: "Ä" takes two in UTF-8, so it passes this branch and matches no name
  // below.
  if (token.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(token[0]);
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::toupper(c)));
    if (std::isdigit(c)) return std::string(1, static_cast<char>(c));
    return std::nullopt;
  }
  const std::string l = lower(token);
  // "f9" becomes "F9"; another word with f just falls through to the names.
  if (l[0] == 'f') {
    std::string f = "F" + l.substr(1);
    if (isFunctionKey(f)) return f;
  }
  // ScrollLock is not in kNamedKeys, so it is handled by name here, in mayStandAlone and in
  // shortcutAccelerator.
  if (l == "scrolllock" || l == "scroll_lock") return std::string("ScrollLock");
  if (l == "page_up" || l == "pgup") return std::string("PageUp");
  if (l == "page_down" || l == "pgdn") return std::string("PageDown");
  if (l == "del") return std::string("Delete");
  if (l == "ins") return std::string("Insert");
  for (const NamedKey& k : kNamedKeys) {
    if (lower(k.label) == l) return std::string(k.label);
  }
  return std::nullopt;
}

// Expects the canonical name; letters and digits match nothing and give false.
bool mayStandAlone(std::string_view key) {
  if (isFunctionKey(key) || key == "ScrollLock") return true;
  for (const NamedKey& k : kNamedKeys) {
    if (k.label == key) return k.alone;
  }
  return false;
}

}  // namespace

std::optional<Shortcut> parseShortcut(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    std::string_view part =
        text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Refuses an empty text, "Ctrl+" and a doubled plus, so the plus sign itself can't be a key.
    if (part.empty()) return std::nullopt;
    parts.push_back(part);
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Shortcut out;
  // Stops before the last part, which is the key; "Ctrl+Shift" therefore fails later, as "Shift"
  // is no key.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string m = lower(parts[i]);
    bool* flag = nullptr;
    if (m == "ctrl" || m == "control")
      flag = &out.ctrl;
    else if (m == "alt")
      flag = &out.alt;
    else if (m == "shift")
      flag = &out.shift;
    else if (m == "super" || m == "win" || m == "meta")
      flag = &out.super;
    if (!flag || *flag) return std::nullopt;  // unknown or repeated modifier
    *flag = true;
  }
  auto key = canonicalKey(parts.back());
  if (!key) return std::nullopt;
  out.key = std::move(*key);
  const bool modified = out.ctrl || out.alt || out.shift || out.super;
  // Shift alone still types a character: it counts as no modifier for a letter or digit.
  const bool onlyShift = out.shift && !out.ctrl && !out.alt && !out.super;
  // The rule covers named keys too: "Shift+Home" is refused, while "Shift+F24" and "Pause" pass.
  if ((!modified || onlyShift) && !mayStandAlone(out.key)) return std::nullopt;
  return out;
}

// The order is fixed, whatever was typed: "shift + ctrl + l" comes back as "Ctrl+Shift+L".
std::string shortcutLabel(const Shortcut& s) {
  std::string out;
  if (s.ctrl) out += "Ctrl+";
  if (s.alt) out += "Alt+";
  if (s.shift) out += "Shift+";
  if (s.super) out += "Super+";
  return out + s.key;
}

std::string shortcutAccelerator(const Shortcut& s) {
  std::string out;
  if (s.ctrl) out += "<Control>";
  if (s.alt) out += "<Alt>";
  if (s.shift) out += "<Shift>";
  if (s.super) out += "<Super>";
  std::string keysym = s.key;
  // A single letter goes in lower case, since Shift is already spelled out as a modifier. Function
  // keys match no branch and keep their name.
  if (s.key.size() == 1) {
    keysym = lower(s.key);
  } else if (s.key == "ScrollLock") {
    keysym = "Scroll_Lock";
  } else {
    for (const NamedKey& k : kNamedKeys) {
      if (k.label == s.key) keysym = std::string(k.keysym);
    }
  }
  return out + keysym;
}

}  // namespace kezo::shell
