// A global key combination as the player types it in the settings ("Ctrl+Shift+L") and as the
// X11 key grab takes it ("<Control><Shift>l").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kezo::shell {

inline constexpr std::string_view kDefaultLockShortcut = "Ctrl+Shift+L";

struct Shortcut {
  bool ctrl = false, alt = false, shift = false, super = false;
  std::string key;  // canonical key name: "L", "7", "F9", "PageUp", …

  bool operator==(const Shortcut&) const = default;
};

// Modifiers and one key joined by "+", in any order and case ("ctrl+shift+l", "Shift+Ctrl+F9").
// A key alone is refused unless it is a function key, Pause or ScrollLock: a grabbed letter or
// digit would stop working in the game and in every other program.
std::optional<Shortcut> parseShortcut(std::string_view text);

// "Ctrl+Alt+Shift+Super+Key", modifiers in that fixed order.
std::string shortcutLabel(const Shortcut& shortcut);

// The accelerator form of GTK and the key grab: "<Control><Shift>l".
std::string shortcutAccelerator(const Shortcut& shortcut);

}  // namespace kezo::shell
