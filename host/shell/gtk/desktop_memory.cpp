#include "desktop_memory.h"

#include <glib/gstdio.h>

#include <algorithm>

namespace kezo::shell::gtk {

namespace {

constexpr guint kSaveDelayMs = 600;  // a drag sends a stream of moves: write once it rests

const char* labelOf(GtkWidget* widget) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "kezo-label"));
}

// A position taken from another monitor layout may now lie outside every monitor; then the
// window manager places the window rather than leave it out of reach.
bool onSomeMonitor(GdkDisplay* display, const WindowPlacement& p) {
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    // At least a grip of the window's top edge must be reachable.
    const int left = std::max(p.x, area.x), right = std::min(p.x + p.width, area.x + area.width);
    if (right - left >= 40 && p.y >= area.y - 10 && p.y < area.y + area.height - 20) return true;
  }
  return false;
}

}  // namespace

DesktopMemory::DesktopMemory(std::string_view identifier) {
  gchar* dir = g_build_filename(g_get_user_config_dir(), std::string(identifier).c_str(), nullptr);
  gchar* file = g_build_filename(dir, "desktop.json", nullptr);
  path_ = file;
  g_free(file);
  g_free(dir);
  gchar* text = nullptr;
  gsize length = 0;
  if (g_file_get_contents(path_.c_str(), &text, &length, nullptr)) {
    state_ = readDesktopState(std::string_view(text, length));
    g_free(text);
  }
}

DesktopMemory::~DesktopMemory() {
  if (timer_) g_source_remove(timer_);
}

void DesktopMemory::attach(GtkWindow* window, std::string label, int minWidth, int minHeight) {
  g_object_set_data_full(G_OBJECT(window), "kezo-label", g_strdup(label.c_str()), g_free);
  if (const auto it = state_.windows.find(label); it != state_.windows.end()) {
    const WindowPlacement& p = it->second;
    gtk_window_set_default_size(window, std::max(p.width, minWidth), std::max(p.height, minHeight));
    if (onSomeMonitor(gtk_widget_get_display(GTK_WIDGET(window)), p)) {
      gtk_window_move(window, p.x, p.y);
    }
    if (p.maximized) gtk_window_maximize(window);
  }
  g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), this);
}

void DesktopMemory::record(GtkWindow* window) {
  const char* label = labelOf(GTK_WIDGET(window));
  if (!label || !gtk_widget_get_visible(GTK_WIDGET(window))) return;
  WindowPlacement& p = state_.windows[label];
  p.maximized = gtk_window_is_maximized(window);
  if (!p.maximized) {
    // A maximized window keeps the size and place it returns to.
    gtk_window_get_position(window, &p.x, &p.y);
    gtk_window_get_size(window, &p.width, &p.height);
  }
  changed();
}

void DesktopMemory::changed() {
  dirty_ = true;
  if (timer_) g_source_remove(timer_);
  timer_ = g_timeout_add(kSaveDelayMs, onSaveTimer, this);
}

gboolean DesktopMemory::onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  static_cast<DesktopMemory*>(data)->record(GTK_WINDOW(widget));
  return FALSE;
}

gboolean DesktopMemory::onWindowState(GtkWidget* widget, GdkEventWindowState* event,
                                      gpointer data) {
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    static_cast<DesktopMemory*>(data)->record(GTK_WINDOW(widget));
  }
  return FALSE;
}

gboolean DesktopMemory::onSaveTimer(gpointer data) {
  auto* self = static_cast<DesktopMemory*>(data);
  self->timer_ = 0;
  self->flush();
  return G_SOURCE_REMOVE;
}

void DesktopMemory::flush() {
  if (timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  if (!dirty_) return;
  dirty_ = false;
  gchar* dir = g_path_get_dirname(path_.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  const std::string text = writeDesktopState(state_);
  // Written beside and renamed over the old file: a crash mid-write leaves the old one whole.
  g_file_set_contents(path_.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace kezo::shell::gtk
