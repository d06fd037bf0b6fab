// Loaded by WebKit into the web process. The program's main page reads logs of up to hundreds of
// megabytes; as text through the message channel every piece is copied and escaped several
// times. Here the page gets a file's bytes in a Uint8Array filled straight from a descriptor
// that the program opened and handed over, so the only copy is the read itself.
//
// The page sees `__KEZO_FILES__` in its main frame, and only while that frame shows one of the
// program's own pages:
//   open(path, done)           asks the program for the file; done(ok, error) once answered
//   read(path, offset, max)    { bytes: Uint8Array, size } from offset, at most max bytes;
//                              null when the file was not handed over or was replaced since
//   readInto(path, offset, target)
//                              { read, size }: as read, into the page's own Uint8Array (at most
//                              its length), so that a page reading a large file in pieces can
//                              reuse one buffer instead of a fresh one per piece
//   collectGarbage()           has JavaScriptCore collect its heap once the page's current task
//                              is done: a page that has just let go of much (the demo's many
//                              renders, a log read through) and then sits idle would otherwise
//                              keep the garbage, as nothing allocates to set off a collection
// Only files the program handed over can be read: the extension never opens a path itself.
#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kPageOrigin = "kezo://app/";
constexpr const char* kGlobalName = "__KEZO_FILES__";
constexpr const char* kFileMessage = "kezo-file";
// As much as one read_from hands out: the page works in pieces of this size either way.
constexpr gsize kMaxReadBytes = 4194304;
// A log opened by the player and the followed one, with room for a few changes of mind.
constexpr std::size_t kMaxHeldFiles = 4;

struct HeldFile {
  std::string path;
  int fd = -1;
};

WebKitWebExtension* extension = nullptr;
// Per page (by its id); the oldest handed-over file is closed first.
std::map<guint64, std::deque<HeldFile>> heldFiles;

bool isOwnPage(const char* uri) {
  return uri && std::string_view(uri).substr(0, kPageOrigin.size()) == kPageOrigin;
}

// The page the call came from, while it still shows one of the program's pages.
WebKitWebPage* ownPage(gpointer data) {
  const auto id = static_cast<guint64>(GPOINTER_TO_SIZE(data));
  WebKitWebPage* page = webkit_web_extension_get_page(extension, id);
  return page && isOwnPage(webkit_web_page_get_uri(page)) ? page : nullptr;
}

void forget(std::deque<HeldFile>& files, std::string_view path) {
  for (auto it = files.begin(); it != files.end();) {
    if (it->path == path) {
      close(it->fd);
      it = files.erase(it);
    } else {
      ++it;
    }
  }
}

void hold(guint64 pageId, const std::string& path, int fd) {
  std::deque<HeldFile>& files = heldFiles[pageId];
  forget(files, path);
  files.push_back({path, fd});
  while (files.size() > kMaxHeldFiles) {
    close(files.front().fd);
    files.pop_front();
  }
}

// The descriptor for path, unless the path now names another file (a log replaced under the
// same name): then the page has to ask for it again, as reading by name would find the new one.
int heldFd(guint64 pageId, const std::string& path) {
  auto found = heldFiles.find(pageId);
  if (found == heldFiles.end()) return -1;
  for (const HeldFile& f : found->second) {
    if (f.path != path) continue;
    struct stat held {};
    struct stat named {};
    if (fstat(f.fd, &held) != 0 || stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      forget(found->second, path);
      return -1;
    }
    return f.fd;
  }
  return -1;
}

// The held descriptor for path and the file's size, for a read by the page from offset.
int readableFd(const char* path, double offset, gpointer data, double& size) {
  WebKitWebPage* page = ownPage(data);
  if (!page || !path || !(offset >= 0)) return -1;
  const int fd = heldFd(webkit_web_page_get_id(page), path);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return -1;
  size = static_cast<double>(info.st_size);
  return fd;
}

// Bytes from offset into target, as many as count; fewer when the file was cut meanwhile.
gsize fill(int fd, double offset, char* target, gsize count) {
  gsize filled = 0;
  while (target && filled < count) {
    const ssize_t got = pread(fd, target + filled, count - filled,
                              static_cast<off_t>(offset) + static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // cut short meanwhile: the page sees fewer bytes than it asked for
    filled += static_cast<gsize>(got);
  }
  return filled;
}

gsize countToRead(double offset, double size, double max) {
  return static_cast<gsize>(
      std::min({max, static_cast<double>(kMaxReadBytes), std::max(0.0, size - offset)}));
}

JSCValue* readResult(JSCContext* context, const char* name, JSCValue* value, double size) {
  JSCValue* result = jsc_value_new_object(context, nullptr, nullptr);
  jsc_value_object_set_property(result, name, value);
  JSCValue* sizeValue = jsc_value_new_number(context, size);
  jsc_value_object_set_property(result, "size", sizeValue);
  g_object_unref(sizeValue);
  return result;
}

JSCValue* readFile(const char* path, double offset, double max, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  double size = 0;
  const int fd = readableFd(path, offset, data, size);
  if (fd < 0 || !(max >= 0)) return jsc_value_new_null(context);
  const gsize count = countToRead(offset, size, max);
  // Allocated by JavaScriptCore, not wrapped around memory of ours: the web process keeps its
  // array buffers in a cage of their own and ends itself rather than take foreign memory.
  JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, count);
  gsize length = 0;
  const gsize filled =
      fill(fd, offset, static_cast<char*>(jsc_value_typed_array_get_data(bytes, &length)), count);
  if (filled < count) {
    JSCValue* buffer = jsc_value_typed_array_get_buffer(bytes);
    g_object_unref(bytes);
    bytes = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0,
                                                  static_cast<gssize>(filled));
    g_object_unref(buffer);
  }
  JSCValue* result = readResult(context, "bytes", bytes, size);
  g_object_unref(bytes);
  return result;
}

JSCValue* readInto(const char* path, double offset, JSCValue* target, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  double size = 0;
  const int fd = readableFd(path, offset, data, size);
  if (fd < 0 || !jsc_value_is_typed_array(target) ||
      jsc_value_typed_array_get_type(target) != JSC_TYPED_ARRAY_UINT8)
    return jsc_value_new_null(context);
  gsize length = 0;
  auto* bytes = static_cast<char*>(jsc_value_typed_array_get_data(target, &length));
  const gsize filled =
      fill(fd, offset, bytes, countToRead(offset, size, static_cast<double>(length)));
  JSCValue* read = jsc_value_new_number(context, static_cast<double>(filled));
  JSCValue* result = readResult(context, "read", read, size);
  g_object_unref(read);
  return result;
}

using CollectCall = void (*)(JSContextRef);

// JavaScriptCore's public JSGarbageCollect only counts the heap as abandoned, which brings on a
// collection when the page next allocates: an idle page never does. Its synchronous collection is
// exported too, though not in the public headers; where a build lacks it, the public call is the
// best there is.
CollectCall collectCall() {
  static const CollectCall call = [] {
    auto found = reinterpret_cast<CollectCall>(
        dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
    return found ? found : &JSGarbageCollect;
  }();
  return call;
}

// Once the page's current task is done, so that what the task itself let go of goes too, and a
// page asking twice in one task gets one collection.
void collectGarbage(gpointer data) {
  static bool pending = false;
  if (pending || !ownPage(data)) return;
  pending = true;
  g_idle_add(
      [](gpointer id) -> gboolean {
        pending = false;
        WebKitWebPage* page = ownPage(id);
        if (!page) return G_SOURCE_REMOVE;
        // The C API's context of the frame, which the GLib API does not hand out any other way.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        JSGlobalContextRef context =
            webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (context) collectCall()(context);
        return G_SOURCE_REMOVE;
      },
      data);
}

struct OpenRequest {
  guint64 pageId = 0;
  std::string path;
  JSCValue* done = nullptr;
};

void answer(OpenRequest* request, bool ok, const char* error) {
  if (jsc_value_is_function(request->done)) {
    JSCValue* r = jsc_value_function_call(request->done, G_TYPE_BOOLEAN, ok, G_TYPE_STRING, error,
                                          G_TYPE_NONE);
    if (r) g_object_unref(r);
  }
  g_object_unref(request->done);
  delete request;
}

void onOpenReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<OpenRequest*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    answer(request, false, error ? error->message : "the program did not answer");
    if (error) g_error_free(error);
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(reply);
  gboolean granted = FALSE;
  const char* reason = "the program sent no answer";
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(bs)"))) {
    g_variant_get(params, "(b&s)", &granted, &reason);
  }
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  int fd = -1;
  if (granted && fds && g_unix_fd_list_get_length(fds) == 1)
    fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd >= 0) {
    hold(request->pageId, request->path, fd);
    answer(request, true, "");
  } else {
    answer(request, false, reason);
  }
  g_object_unref(reply);
}

void openFile(const char* path, JSCValue* done, gpointer data) {
  WebKitWebPage* page = ownPage(data);
  auto* request = new OpenRequest{0, path ? path : "", JSC_VALUE(g_object_ref(done))};
  if (!page || !path) {
    answer(request, false, "not available to this page");
    return;
  }
  request->pageId = webkit_web_page_get_id(page);
  WebKitUserMessage* message =
      webkit_user_message_new(kFileMessage, g_variant_new_string(request->path.c_str()));
  webkit_web_page_send_message_to_view(page, message, nullptr, onOpenReply, request);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  // Frames inside the page, and anything that is not one of the program's pages, get nothing.
  if (!webkit_frame_is_main_frame(frame) || !isOwnPage(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  const gpointer id = GSIZE_TO_POINTER(static_cast<gsize>(webkit_web_page_get_id(page)));
  JSCValue* api = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* read =
      jsc_value_new_function(context, "read", G_CALLBACK(readFile), id, nullptr, JSC_TYPE_VALUE, 3,
                             G_TYPE_STRING, G_TYPE_DOUBLE, G_TYPE_DOUBLE);
  JSCValue* open = jsc_value_new_function(context, "open", G_CALLBACK(openFile), id, nullptr,
                                          G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
  JSCValue* into =
      jsc_value_new_function(context, "readInto", G_CALLBACK(readInto), id, nullptr, JSC_TYPE_VALUE,
                             3, G_TYPE_STRING, G_TYPE_DOUBLE, JSC_TYPE_VALUE);
  JSCValue* collect = jsc_value_new_function(context, "collectGarbage", G_CALLBACK(collectGarbage),
                                             id, nullptr, G_TYPE_NONE, 0);
  jsc_value_object_set_property(api, "collectGarbage", collect);
  g_object_unref(collect);
  jsc_value_object_set_property(api, "read", read);
  jsc_value_object_set_property(api, "readInto", into);
  jsc_value_object_set_property(api, "open", open);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kGlobalName, static_cast<JSCValuePropertyFlags>(0),
                                        api);
  g_object_unref(global);
  g_object_unref(open);
  g_object_unref(into);
  g_object_unref(read);
  g_object_unref(api);
  g_object_unref(context);
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  // A page that goes away closes what it was handed.
  g_object_weak_ref(
      G_OBJECT(page),
      [](gpointer data, GObject*) {
        const auto id = static_cast<guint64>(GPOINTER_TO_SIZE(data));
        auto found = heldFiles.find(id);
        if (found == heldFiles.end()) return;
        for (const HeldFile& f : found->second) close(f.fd);
        heldFiles.erase(found);
      },
      GSIZE_TO_POINTER(static_cast<gsize>(webkit_web_page_get_id(page))));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* ext) {
  extension = ext;
  g_signal_connect(ext, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
