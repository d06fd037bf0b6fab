/*
 * Holds at most one global key grab and calls pressed_ when it fires. bind releases the previous
 * grab before trying the new one, and records the shortcut only once the grab succeeds, so bound()
 * reflects a grab that is held.
 */
#include "lock_shortcut.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

namespace kezo::shell::gtk {

LockShortcut::LockShortcut(std::function<void()> pressed) : pressed_(std::move(pressed)) {}

LockShortcut::~LockShortcut() {
  // keybinder was given this object's address, so the grab must end before the object does.
  unbind();
}

void LockShortcut::onKey(const char*, void* self) {
  auto* s = static_cast<LockShortcut*>(self);
  if (s->pressed_) s->pressed_();
}

bool LockShortcut::bind(const Shortcut& shortcut) {
  unbind();
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  if (!initialised_) {
    keybinder_init();
    // Match the key and modifiers as pressed: "cooked" matching takes Shift as consumed by
    // the letter, and Ctrl+Shift+L would then never fire.
    keybinder_set_use_cooked_accelerators(FALSE);
    initialised_ = true;
  }
  std::string accelerator = shortcutAccelerator(shortcut);
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  // The parser reports text it cannot read by leaving the key at zero.
  if (key == 0) return false;
  if (!keybinder_bind(accelerator.c_str(), &LockShortcut::onKey, this)) return false;
  bound_ = shortcut;
  accelerator_ = std::move(accelerator);
  return true;
}

void LockShortcut::unbind() {
  if (!bound_) return;
  // The grab is looked up by its text and handler, so accelerator_ must stay exactly as it was
  // bound.
  keybinder_unbind(accelerator_.c_str(), &LockShortcut::onKey);
  bound_.reset();
  accelerator_.clear();
}

}  // namespace kezo::shell::gtk
