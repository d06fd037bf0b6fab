// Keeps the windows where the player left them: reads the remembered placements at start,
// applies them before the windows are shown, follows moves and resizes, and writes the file
// shortly after the last change and once more when the program ends.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "kezo/shell/desktop_state.h"

namespace kezo::shell::gtk {

class DesktopMemory {
 public:
  // `identifier` names the program's folder under the user's configuration folder.
  explicit DesktopMemory(std::string_view identifier);
  ~DesktopMemory();
  DesktopMemory(const DesktopMemory&) = delete;
  DesktopMemory& operator=(const DesktopMemory&) = delete;

  DesktopState& state() { return state_; }

  // Before the window is first shown: its remembered size, position (only when that is still
  // on a monitor) and maximized state; then follows its changes.
  void attach(GtkWindow* window, std::string label, int minWidth, int minHeight);
  void changed();
  void flush();

 private:
  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
  static gboolean onWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
  static gboolean onSaveTimer(gpointer data);
  void record(GtkWindow* window);

  std::string path_;
  DesktopState state_;
  guint timer_ = 0;
  bool dirty_ = false;
};

}  // namespace kezo::shell::gtk
