// The global key combination that locks and unlocks the overlay from inside the game: an X11
// key grab on the root window (keybinder), so it works whichever window has the focus, on X11
// and under Xwayland.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kezo/shell/shortcut.h"

namespace kezo::shell::gtk {

class LockShortcut {
 public:
  explicit LockShortcut(std::function<void()> pressed);
  ~LockShortcut();
  LockShortcut(const LockShortcut&) = delete;
  LockShortcut& operator=(const LockShortcut&) = delete;

  // Grabs `shortcut` instead of the current one. When the grab fails (another program holds
  // the combination, or the display is not X11) nothing is grabbed and false is returned.
  bool bind(const Shortcut& shortcut);
  void unbind();
  const std::optional<Shortcut>& bound() const { return bound_; }

 private:
  static void onKey(const char* keystring, void* self);

  std::function<void()> pressed_;
  std::optional<Shortcut> bound_;
  std::string accelerator_;
  bool initialised_ = false;
};

}  // namespace kezo::shell::gtk
