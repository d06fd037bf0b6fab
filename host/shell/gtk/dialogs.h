// Native file dialogs (GtkFileChooserNative: the desktop portal's dialog where there is one).
#pragma once

#include <gtk/gtk.h>

#include "kezo/shell/backend.h"

namespace kezo::shell::gtk {

void showOpenDialog(GtkWindow* parent, OpenDialogRequest request, DialogDone done);
void showSaveDialog(GtkWindow* parent, SaveDialogRequest request, DialogDone done);

// "*.txt" matching any letter case: "*.[tT][xX][tT]".
std::string caseInsensitivePattern(std::string_view extension);

}  // namespace kezo::shell::gtk
