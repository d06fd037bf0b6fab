// What the desktop remembers between starts beyond the pages' own storage: where each window
// stood and how large it was, and the key combination that locks and unlocks the overlay.
// Kept as a small JSON file by the backend; a damaged file reads as nothing remembered.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kezo::shell {

struct WindowPlacement {
  int x = 0, y = 0;           // top-left corner of the window's frame, in screen pixels
  int width = 0, height = 0;  // size of the window's content, in logical pixels
  bool maximized = false;     // x, y, width and height are then the size to restore to
};

struct DesktopState {
  std::map<std::string, WindowPlacement, std::less<>> windows;  // by window label
  std::optional<std::string> lockShortcut;                      // as the settings show it
};

std::string writeDesktopState(const DesktopState& state);

// Takes what it can: an entry with a size that is not positive, or members of the wrong type,
// is left out; text that is not a JSON object reads as an empty state.
DesktopState readDesktopState(std::string_view text);

}  // namespace kezo::shell
