/*
 * Builds a native open or save dialog from a request, shows it without blocking, and later hands
 * the chosen paths to the caller's callback. Both entry points set up the chooser, turn the
 * default path into a starting place, and end in run(), which ties the callback to the dialog's
 * response signal. The callback therefore runs from the main loop after the entry point has
 * returned, and a cancelled dialog gives it an empty list.
 */
#include "dialogs.h"

#include <cctype>
#include <optional>
#include <string>

namespace kezo::shell::gtk {

namespace {

// Allocated in run() and deleted in onResponse(). It holds the reference that keeps the dialog
// alive while it is on screen.
struct Pending {
  GtkFileChooserNative* dialog;
  DialogDone done;
};

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, caseInsensitivePattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      paths.emplace_back(static_cast<char*>(f->data));
      // Each name is freed here after copying, since g_slist_free() releases only the list nodes.
      g_free(f->data);
    }
    g_slist_free(files);
  }
  // The callback is moved out first because the record holding it is deleted before the call.
  // Calling it last means it finds nothing of this dialog left to release.
  DialogDone done = std::move(pending->done);
  g_object_unref(pending->dialog);
  delete pending;
  done(std::move(paths));
}

void run(GtkFileChooserNative* dialog, DialogDone done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new Pending{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

bool isDirectory(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// The folder itself, or the nearest folder above it that exists: a log folder the game has not
// created yet still opens the dialog beside it instead of on the chooser's "Recent" list.
std::optional<std::string> nearestFolder(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 64 && !p.empty(); ++depth) {
    if (isDirectory(p)) return p;
    gchar* up = g_path_get_dirname(p.c_str());
    std::string parent = up;
    g_free(up);
    // The root is its own parent, and a relative path ends at ".", so both stop the climb without
    // a result. For /home/u/logs/old with only /home/u present, the third pass returns /home/u.
    if (parent == p || parent == ".") break;
    p = std::move(parent);
  }
  return std::nullopt;
}

}  // namespace

std::string caseInsensitivePattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // The character classification functions are undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      // A glob metacharacter inside brackets matches only itself: "a?1" becomes "*.[aA][?]1".
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void showOpenDialog(GtkWindow* parent, OpenDialogRequest request, DialogDone done) {
  const bool folder = request.directory;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      folder ? "Select Folder" : "Open File", parent,
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      folder ? "_Select" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  // Extension patterns describe files, so they are left out when picking a folder.
  if (!folder) addFilters(chooser, request.filters);
  if (request.defaultPath) {
    const std::string& p = *request.defaultPath;
    // Only an existing file can be preselected; for a missing one the dialog just starts in the
    // closest existing folder.
    if (!isDirectory(p) && g_file_test(p.c_str(), G_FILE_TEST_EXISTS)) {
      gtk_file_chooser_set_filename(chooser, p.c_str());
    } else if (const auto dir = nearestFolder(p)) {
      gtk_file_chooser_set_current_folder(chooser, dir->c_str());
    }
  }
  run(dialog, std::move(done));
}

void showSaveDialog(GtkWindow* parent, SaveDialogRequest request, DialogDone done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  addFilters(chooser, request.filters);
  if (request.defaultPath) {
    const std::string& p = *request.defaultPath;
    if (isDirectory(p)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else {
      // A bare name is only the suggested name; a path also gives the starting folder.
      gchar* dir = g_path_get_dirname(p.c_str());
      gchar* name = g_path_get_basename(p.c_str());
      if (std::string_view(dir) != ".") {
        if (const auto folder = nearestFolder(dir)) {
          gtk_file_chooser_set_current_folder(chooser, folder->c_str());
        }
      }
      // The name is suggested even when its folder is missing: /home/u/new/out.txt without "new"
      // starts in /home/u and still offers out.txt.
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(dir);
      g_free(name);
    }
  }
  run(dialog, std::move(done));
}

}  // namespace kezo::shell::gtk
