#include "kezo/webext/file_grants.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kezo/host/log_files.h"

namespace kezo::webext {

namespace {

constexpr const char* kFileMessage = "kezo-file";
constexpr const char* kModuleName = "libkezo-webext.so";

// The folder holding the module, looked for from the running program's folder: beside it in a
// build tree, where the package installs it otherwise.
std::string extensionFolder() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  g_free(exe);
  std::string found;
  for (const char* relative : {"web-extensions", KEZO_WEBEXT_FROM_BINDIR}) {
    gchar* folder = g_build_filename(dir, relative, nullptr);
    gchar* module = g_build_filename(folder, kModuleName, nullptr);
    const bool here = g_file_test(module, G_FILE_TEST_IS_REGULAR);
    g_free(module);
    if (here) {
      gchar* canonical = g_canonicalize_filename(folder, nullptr);
      found = canonical;
      g_free(canonical);
    }
    g_free(folder);
    if (here) break;
  }
  g_free(dir);
  return found;
}

void refuse(WebKitUserMessage* message, const std::string& reason) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kFileMessage, g_variant_new("(bs)", FALSE, reason.c_str())));
}

gboolean onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (std::string_view(webkit_user_message_get_name(message)) != kFileMessage) return FALSE;
  auto* grants = static_cast<FileGrants*>(data);
  GVariant* params = webkit_user_message_get_parameters(message);
  const char* uri = webkit_web_view_get_uri(view);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) {
    refuse(message, "no file named");
    return TRUE;
  }
  const std::string path = g_variant_get_string(params, nullptr);
  const std::string_view origin = grants->origin();
  if (!uri || std::string_view(uri).substr(0, origin.size()) != origin || !grants->mayRead(path)) {
    refuse(message, "not a file this page may read");
    return TRUE;
  }
  // O_NONBLOCK: a FIFO picked in the dialog must not hold the program until a writer comes. The
  // web process then reads a regular file the usual way.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    refuse(message, std::strerror(errno));
    return TRUE;
  }
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const int flags = regular ? fcntl(fd, F_GETFL) : -1;
  if (!regular || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const std::string reason = regular ? std::strerror(errno) : "not a regular file";
    close(fd);
    refuse(message, reason);
    return TRUE;
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(
                                              kFileMessage, g_variant_new("(bs)", TRUE, ""), fds));
  g_object_unref(fds);
  return TRUE;
}

}  // namespace

void FileGrants::useExtension(WebKitWebContext* context) {
  const std::string folder = extensionFolder();
  if (folder.empty()) return;
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

void FileGrants::serve(WebKitWebView* view, std::string_view pageOrigin) {
  origin_ = pageOrigin;
  g_signal_connect(view, "user-message-received", G_CALLBACK(onUserMessage), this);
}

bool FileGrants::mayRead(const std::string& path) const {
  if (picked_.count(path)) return true;
  // A combat log where the follower finds it: listed in its own folder under this very path.
  gchar* dir = g_path_get_dirname(path.c_str());
  const auto listed = host::listLogs(dir);
  g_free(dir);
  if (!listed) return false;
  return std::any_of(listed->begin(), listed->end(),
                     [&](const host::LogFileInfo& log) { return log.path == path; });
}

}  // namespace kezo::webext
