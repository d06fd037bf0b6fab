// The GTK 3 + WebKitGTK backend: realises the window table, serves the embedded pages under
// the "kezo" scheme, carries page calls to the router over one message channel per web view,
// and implements the window, event, dialog and restart operations.
//
// The end-to-end tests and benchmarks drive this same program through hooks that only an
// explicit switch in the environment turns on (see kezo/shell/test_hooks.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kezo/shell/backend.h"
#include "kezo/shell/event_bus.h"
#include "kezo/shell/router.h"
#include "shell_context.h"

namespace kezo::shell::gtk {

class GtkShell final : public ShellBackend {
 public:
  // `programArgs` are the program's own arguments (without the program path), for restart.
  // Registers the shell's own facilities with `router`.
  GtkShell(Router& router, std::vector<std::string> programArgs);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Opens the windows and runs the event loop until the program ends. Returns the exit
  // status, or nothing with `error` set when the shell cannot run (no display, …).
  std::optional<int> run(const ShellContext& context, std::string& error);

  std::vector<std::string> windowLabels() const override;
  bool isVisible(std::string_view label) const override;
  bool isMaximized(std::string_view label) const override;
  bool isFocused(std::string_view label) const override;
  bool isAlwaysOnTop(std::string_view label) const override;
  bool isDecorated(std::string_view label) const override;
  std::string title(std::string_view label) const override;
  Size innerSize(std::string_view label) const override;
  double scaleFactor(std::string_view label) const override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void setFocus(std::string_view label) override;
  void setAlwaysOnTop(std::string_view label, bool on) override;
  void setIgnoreCursorEvents(std::string_view label, bool ignore) override;
  void startDragging(std::string_view label) override;
  void toggleMaximize(std::string_view label) override;
  void deliverEvent(std::string_view label, std::string_view event,
                    const std::string& payloadJson) override;
  void openDialog(std::string_view parentLabel, OpenDialogRequest request,
                  DialogDone done) override;
  void saveDialog(std::string_view parentLabel, SaveDialogRequest request,
                  DialogDone done) override;
  void restart() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kezo::shell::gtk
