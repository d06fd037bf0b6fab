// What the shell's own facilities need from a windowing backend (GTK + WebKitGTK here; a
// WebView2 backend would implement the same). Calls arrive on the backend's main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kezo::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenDialogRequest {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> defaultPath;
  std::vector<FileFilter> filters;
};

struct SaveDialogRequest {
  std::optional<std::string> defaultPath;
  std::vector<FileFilter> filters;
};

// Chosen paths; empty when the user cancelled.
using DialogDone = std::function<void(std::vector<std::string> paths)>;

struct Size {
  int width = 0, height = 0;
};

class ShellBackend {
 public:
  virtual ~ShellBackend() = default;

  // Labels of the windows that exist now, in the order of the window table.
  virtual std::vector<std::string> windowLabels() const = 0;
  // Each window operation is only called with a label from windowLabels().
  virtual bool isVisible(std::string_view label) const = 0;
  virtual bool isMaximized(std::string_view label) const = 0;
  virtual bool isFocused(std::string_view label) const = 0;
  virtual bool isAlwaysOnTop(std::string_view label) const = 0;
  virtual bool isDecorated(std::string_view label) const = 0;
  virtual std::string title(std::string_view label) const = 0;
  virtual Size innerSize(std::string_view label) const = 0;
  virtual double scaleFactor(std::string_view label) const = 0;
  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  virtual void setFocus(std::string_view label) = 0;
  virtual void setAlwaysOnTop(std::string_view label, bool on) = 0;
  virtual void setIgnoreCursorEvents(std::string_view label, bool ignore) = 0;
  virtual void startDragging(std::string_view label) = 0;
  virtual void toggleMaximize(std::string_view label) = 0;

  // Hands an event to the page of `label`; the payload is JSON text.
  virtual void deliverEvent(std::string_view label, std::string_view event,
                            const std::string& payloadJson) = 0;

  virtual void openDialog(std::string_view parentLabel, OpenDialogRequest request,
                          DialogDone done) = 0;
  virtual void saveDialog(std::string_view parentLabel, SaveDialogRequest request,
                          DialogDone done) = 0;

  // Starts the program again with its own arguments, then ends this process with status 0
  // (also when the new start failed).
  virtual void restart() = 0;
};

}  // namespace kezo::shell
