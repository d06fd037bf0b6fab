#include "gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "desktop_memory.h"
#include "dialogs.h"
#include "jsc_value.h"
#include "kezo/shell/builtin_facilities.h"
#include "kezo/shell/channel_secret.h"
#include "kezo/shell/test_hooks.h"
#include "kezo/webext/file_grants.h"
#include "lock_shortcut.h"

namespace kezo::shell::gtk {

using host::fail;

namespace {

constexpr std::string_view kPageOrigin = "kezo://app/";
// Sent to the main window's page when the player presses the lock shortcut; the page owns the
// lock and answers as if its lock button had been pressed.
constexpr std::string_view kLockShortcutEvent = "kezo://lock-shortcut";
constexpr std::string_view kLockShortcutCommand = "lock_shortcut";
// The memory limit WebKit's processes measure themselves against (MiB); see run().
constexpr unsigned kWebMemoryLimitMiB = 300;

struct ShellWindow {
  GtkShell::Impl* impl = nullptr;
  const WindowConfig* config = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool ignoreCursor = false;
  bool alwaysOnTop = false;
};

}  // namespace

struct GtkShell::Impl {
  GtkShell* self = nullptr;
  Router& router;
  EventBus bus;
  std::vector<std::string> programArgs;
  const ShellContext* context = nullptr;
  std::vector<std::unique_ptr<ShellWindow>> windows;  // table order; a destroyed one is removed
  WebKitWebContext* webContext = nullptr;
  std::thread::id mainThread;
  int exitStatus = 0;
  bool running = false;
  GThreadPool* commandPool = nullptr;
  std::unique_ptr<DesktopMemory> memory;
  std::unique_ptr<LockShortcut> lockShortcut;
  // Logs the page may read through the web process's file extension.
  webext::FileGrants fileGrants;
  TestHooks testHooks;

  Impl(Router& r, std::vector<std::string> args) : router(r), programArgs(std::move(args)) {}

  ShellWindow* find(std::string_view label) const {
    for (const auto& w : windows) {
      if (w->label == label) return w.get();
    }
    return nullptr;
  }

  void quit(int status) {
    exitStatus = status;
    if (running) {
      running = false;
      gtk_main_quit();
    }
  }

  // Page answers may come from other threads (the update facility's worker); the reply is
  // always sent from the main thread.
  Completion onMainThread(Completion done) const {
    return [this, done = std::move(done)](Answer result) mutable {
      if (std::this_thread::get_id() == mainThread) {
        done(std::move(result));
        return;
      }
      auto* task =
          new std::function<void()>([done = std::move(done), result = std::move(result)]() mutable {
            done(std::move(result));
          });
      // Always through the loop: once it has ended, a late answer is dropped rather than
      // sent from this thread to a view that is gone.
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
          },
          task, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    };
  }
};

namespace {

// The remembered combination, the default when none was ever chosen, nothing when the player
// turned it off.
std::optional<Shortcut> rememberedShortcut(const DesktopState& state) {
  if (!state.lockShortcut) return parseShortcut(kDefaultLockShortcut);
  if (state.lockShortcut->empty()) return std::nullopt;
  return parseShortcut(*state.lockShortcut);
}

nlohmann::ordered_json shortcutAnswer(const GtkShell::Impl& impl) {
  const std::optional<Shortcut> wanted = rememberedShortcut(impl.memory->state());
  const bool active = impl.lockShortcut->bound().has_value();
  return {{"shortcut", wanted ? shortcutLabel(*wanted) : ""}, {"active", active}};
}

// "lock_shortcut": without `shortcut`, which combination is set and whether it is grabbed;
// with it, sets a new one ("" turns it off). A combination that cannot be used or is held by
// another program is refused with a plain reason, and the old one stays.
void lockShortcutCommand(GtkShell::Impl& impl, const nlohmann::json& args, Completion done) {
  const auto it = args.find("shortcut");
  if (it == args.end() || it->is_null()) return done(shortcutAnswer(impl));
  if (!it->is_string()) return done(fail("the shortcut must be text"));
  const std::string text = it->get<std::string>();
  DesktopState& state = impl.memory->state();
  if (text.empty()) {
    impl.lockShortcut->unbind();
    state.lockShortcut = "";
    impl.memory->changed();
    return done(shortcutAnswer(impl));
  }
  const std::optional<Shortcut> shortcut = parseShortcut(text);
  if (!shortcut) {
    return done(
        fail(text +
             " cannot be used: hold Ctrl, Alt or Super with a letter, digit or other key, or "
             "use a function key alone"));
  }
  const std::optional<Shortcut> previous = impl.lockShortcut->bound();
  if (!impl.lockShortcut->bind(*shortcut)) {
    if (previous) impl.lockShortcut->bind(*previous);
    return done(
        fail(shortcutLabel(*shortcut) + " is already taken by another program; choose another"));
  }
  state.lockShortcut = shortcutLabel(*shortcut);
  impl.memory->changed();
  done(shortcutAnswer(impl));
}

}  // namespace

namespace {

// ---- serving the pages --------------------------------------------------------------------

void finishRequest(WebKitURISchemeRequest* request, int status, std::string body,
                   std::string_view mime, const std::string& csp) {
  auto* copy = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                        status == 200 ? "OK" : "Not Found");
  // The response's media type takes no parameters; the charset travels in the header.
  webkit_uri_scheme_response_set_content_type(response,
                                              std::string(mime.substr(0, mime.find(';'))).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(mime).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void servePage(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const std::string key = pageKeyFor(webkit_uri_scheme_request_get_path(request));
  const std::string& csp = impl->context->contentSecurityPolicy;
  if (!impl->testHooks.pages.empty()) {
    std::ifstream in(impl->testHooks.pages + key, std::ios::binary);
    if (key.find("..") != std::string::npos || !in) {
      finishRequest(request, 404, "Not Found", "text/plain; charset=utf-8", csp);
      return;
    }
    finishRequest(request, 200, std::string(std::istreambuf_iterator<char>(in), {}),
                  mimeTypeFor(key), csp);
    return;
  }
  const PageEntry* entry = findPage(*impl->context->pages, key);
  std::optional<std::string> body = entry ? decompressPage(*entry) : std::nullopt;
  if (!body) {
    finishRequest(request, 404, "Not Found", "text/plain; charset=utf-8", csp);
    return;
  }
  finishRequest(request, 200, std::move(*body), entry->mime, csp);
}

// ---- the message channel ------------------------------------------------------------------

JSCValue* replyValue(JSCContext* context, const Answer& result) {
  JSCValue* reply = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* ok = jsc_value_new_boolean(context, result.ok());
  jsc_value_object_set_property(reply, "ok", ok);
  g_object_unref(ok);
  JSCValue* v = result ? toJscValue(context, *result)
                       : jsc_value_new_string(context, result.error().message.c_str());
  jsc_value_object_set_property(reply, result ? "value" : "error", v);
  g_object_unref(v);
  return reply;
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  JSCContext* context = jsc_value_get_context(message);
  auto send = [reply = webkit_script_message_reply_ref(reply),
               context = static_cast<JSCContext*>(g_object_ref(context))](Answer result) {
    JSCValue* value = replyValue(context, result);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  Completion done = w->impl->onMainThread(std::move(send));

  // The permission set is for the program's own pages only, and within them for the top-level
  // document: a frame inside the page (even a blank one of the same origin) posts on a channel
  // of its own, without the page's secret.
  constexpr std::string_view kRefusal = "calls are accepted from the program's own pages only";
  const char* uri = webkit_web_view_get_uri(w->view);
  if (!uri || std::string_view(uri).substr(0, kPageOrigin.size()) != kPageOrigin ||
      !jsc_value_is_string(message)) {
    done(fail(std::string(kRefusal)));
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  const std::string body = text ? text : "";
  g_free(text);
  const auto call = messageAfterSecret(body, w->impl->context->channelSecret);
  if (!call) {
    done(fail(std::string(kRefusal)));
    return TRUE;
  }
  w->impl->router.callMessage(Caller{w->label}, *call, std::move(done));
  return TRUE;
}

// ---- window and view signals --------------------------------------------------------------

void applyInputShape(ShellWindow& w) {
  // Set on the widget, GTK keeps the shape and applies it again whenever the window is
  // realized; the GDK window gets it at once as well.
  cairo_region_t* none = w.ignoreCursor ? cairo_region_create() : nullptr;
  gtk_widget_input_shape_combine_region(w.window, none);
  if (GdkWindow* gdkWindow = gtk_widget_get_window(w.window)) {
    gdk_window_input_shape_combine_region(gdkWindow, none, 0, 0);
  }
  if (none) cairo_region_destroy(none);
}

gboolean onMap(GtkWidget*, GdkEvent*, gpointer data) {
  // The window manager may give a new frame on each map; the shape has to follow.
  applyInputShape(*static_cast<ShellWindow*>(data));
  return FALSE;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view u = uri ? uri : "";
    if (u.substr(0, kPageOrigin.size()) != kPageOrigin && u != "about:blank") {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  // A new document has none of the old one's listeners.
  if (event == WEBKIT_LOAD_COMMITTED) w->impl->bus.forget(w->label);
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  w->impl->bus.forget(w->label);
}

void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  const char* t = webkit_web_view_get_title(view);
  std::printf("TITLE %s %s\n", w->label.c_str(), t ? t : "");
  std::fflush(stdout);
}

// Test hook: each line "<label> <event> <payload JSON>" on standard input is delivered to that
// page as an event, so that a test can steer its pages without a driver.
gboolean onTestInput(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  if (condition & (G_IO_HUP | G_IO_ERR)) return G_SOURCE_REMOVE;
  gchar* line = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    return G_SOURCE_REMOVE;
  }
  std::string text(line, length);
  g_free(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t a = text.find(' ');
  const std::size_t b = a == std::string::npos ? a : text.find(' ', a + 1);
  if (b != std::string::npos) {
    impl->self->deliverEvent(text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1));
  }
  return G_SOURCE_CONTINUE;
}

void onDestroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<ShellWindow*>(data);
  GtkShell::Impl* impl = w->impl;
  impl->bus.forget(w->label);
  // The record goes away now; nothing may call back into it afterwards.
  g_signal_handlers_disconnect_by_data(w->window, w);
  g_signal_handlers_disconnect_by_data(w->view, w);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
  auto& list = impl->windows;
  list.erase(std::remove_if(list.begin(), list.end(), [w](const auto& p) { return p.get() == w; }),
             list.end());
  // The program ends with its last window that has a taskbar entry: a hidden overlay alone
  // would otherwise keep an invisible process running.
  const bool anyTaskbarWindow =
      std::any_of(list.begin(), list.end(), [](const auto& p) { return !p->config->skipTaskbar; });
  if (!anyTaskbarWindow) impl->quit(0);
}

GdkPixbuf* loadIcon(const PageTable& pages) {
  const PageEntry* entry = findPage(pages, "/icon.svg");
  if (!entry) return nullptr;
  const std::optional<std::string> svg = decompressPage(*entry);
  if (!svg) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(loader, 64, 64);
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg->data()), svg->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    if (icon) g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

std::string dataDirectory(std::string_view identifier, const char* base) {
  gchar* path = g_build_filename(base, std::string(identifier).c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

GtkShell::GtkShell(Router& router, std::vector<std::string> programArgs)
    : impl_(std::make_unique<Impl>(router, std::move(programArgs))) {
  impl_->self = this;
  registerBuiltinFacilities(router, *this, impl_->bus);
  router.registerShellCommand(
      std::string(kLockShortcutCommand),
      [impl = impl_.get()](const Caller&, const nlohmann::json& args, Completion done) {
        if (!impl->memory || !impl->lockShortcut) {
          return done(fail("the shell is not running"));
        }
        lockShortcutCommand(*impl, args, std::move(done));
      });
  // File commands run beside the event loop, so that reading a large log never freezes the
  // windows; the commands share no state, and each answer returns to the main thread.
  impl_->commandPool = g_thread_pool_new(
      [](gpointer task, gpointer) {
        auto* f = static_cast<std::function<void()>*>(task);
        (*f)();
        delete f;
      },
      nullptr, 4, FALSE, nullptr);
  router.setCommandExecutor([pool = impl_->commandPool](std::function<void()> task) {
    g_thread_pool_push(pool, new std::function<void()>(std::move(task)), nullptr);
  });
}

GtkShell::~GtkShell() {
  impl_->router.setCommandExecutor(nullptr);
  // Lets queued commands finish; their answers go nowhere once the loop has ended.
  g_thread_pool_free(impl_->commandPool, FALSE, TRUE);
}

std::optional<int> GtkShell::run(const ShellContext& context, std::string& error) {
  Impl& impl = *impl_;
  impl.context = &context;
  impl.mainThread = std::this_thread::get_id();
  impl.testHooks =
      testHooksFrom([](const char* name) -> const char* { return secure_getenv(name); });
  if (impl.testHooks.enabled) {
    std::fprintf(stderr, "kezo-meter: test hooks on (%s=1)\n",
                 std::string(kTestHooksVariable).c_str());
  }

  // Keep-above and click-through need X11; on Wayland sessions this runs under Xwayland.
  gdk_set_allowed_backends("x11");
  g_set_prgname(std::string(context.identity.packageName).c_str());
  g_set_application_name(std::string(context.identity.productName).c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "failed to initialize GTK: cannot open the display";
    return std::nullopt;
  }

  // A fixed folder per user, so that the pages' local storage survives restarts.
  const std::string dataDir = dataDirectory(context.identity.identifier, g_get_user_data_dir());
  const std::string cacheDir = dataDirectory(context.identity.identifier, g_get_user_cache_dir());
  // The program runs beside a game all evening: WebKit's processes give their caches back once
  // they grow past a modest share of this limit, instead of a share of the machine's memory.
  // They are never killed for it.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMiB);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.4);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.6);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 5);
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  WebKitWebsiteDataManager* dataManager = webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
  impl.webContext =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager,
                                      "memory-pressure-settings", pressure, nullptr));
  g_object_unref(dataManager);
  webkit_memory_pressure_settings_free(pressure);
  // Two local pages that never navigate: no memory cache of resources or of pages left behind.
  webkit_web_context_set_cache_model(impl.webContext, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(impl.webContext, "kezo", servePage, &impl, nullptr);
  webext::FileGrants::useExtension(impl.webContext);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.webContext);
  webkit_security_manager_register_uri_scheme_as_secure(security, "kezo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "kezo");

  impl.memory = std::make_unique<DesktopMemory>(context.identity.identifier);
  impl.lockShortcut = std::make_unique<LockShortcut>([&impl] {
    const std::string event(kLockShortcutEvent);
    for (const std::string& label : impl.bus.recipients({"main"}, event)) {
      impl.self->deliverEvent(label, event, "null");
    }
  });

  if (GdkPixbuf* icon = loadIcon(*context.pages)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }

  const bool shareProcess = !impl.testHooks.separateProcesses;

  WebKitWebView* firstView = nullptr;
  for (const WindowConfig& config : kWindowTable) {
    if (!config.create) continue;
    auto owned = std::make_unique<ShellWindow>();
    ShellWindow& w = *owned;
    w.impl = &impl;
    w.config = &config;
    w.label = std::string(config.label);
    w.alwaysOnTop = config.alwaysOnTop;

    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    w.window = GTK_WIDGET(window);
    gtk_window_set_title(window, std::string(config.title).c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry geometry{};
    geometry.min_width = config.minWidth;
    geometry.min_height = config.minHeight;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    impl.memory->attach(window, w.label, config.minWidth, config.minHeight);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_skip_taskbar_hint(window, config.skipTaskbar);
    gtk_window_set_skip_pager_hint(window, config.skipTaskbar);
    gtk_window_set_keep_above(window, config.alwaysOnTop);
    gtk_window_set_focus_on_map(window, config.focus);
    gtk_window_set_accept_focus(window, config.focus);
    if (config.transparent) {
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w.window))) {
        gtk_widget_set_visual(w.window, rgba);
      }
      gtk_widget_set_app_paintable(w.window, TRUE);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const InjectedScript& s : context.scripts) {
      if (!s.label.empty() && s.label != w.label) continue;
      WebKitUserScript* script =
          webkit_user_script_new(s.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "kezo",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::kezo", G_CALLBACK(onMessage),
                     &w);

    // Two small documents that change a few rows at a time: painted by the CPU, the web process
    // needs no GL context, and where GL is software rendering that spares some 200 MiB of its
    // buffers and the time to fill them. Given at creation: set later, the pages never load.
    WebKitSettings* initial = webkit_settings_new_with_settings(
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    // Views related to the first one share its web process (one renderer for both pages).
    GObject* view =
        (shareProcess && firstView)
            ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", firstView,
                                    "user-content-manager", content, "settings", initial, nullptr))
            : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.webContext,
                                    "user-content-manager", content, "settings", initial, nullptr));
    g_object_unref(initial);
    g_object_unref(content);
    w.view = WEBKIT_WEB_VIEW(view);
    if (!firstView) firstView = w.view;

    GdkRGBA background{0, 0, 0, 0};
    if (config.backgroundColor) {
      background = {config.backgroundColor->r / 255.0, config.backgroundColor->g / 255.0,
                    config.backgroundColor->b / 255.0, 1.0};
    } else if (!config.transparent) {
      background = {1, 1, 1, 1};
    }
    webkit_web_view_set_background_color(w.view, &background);

    g_signal_connect(w.view, "decide-policy", G_CALLBACK(onDecidePolicy), &w);
    g_signal_connect(w.view, "load-changed", G_CALLBACK(onLoadChanged), &w);
    g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &w);
    impl.fileGrants.serve(w.view, kPageOrigin);
    WebKitSettings* settings = webkit_web_view_get_settings(w.view);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    if (impl.testHooks.enabled) {
      g_signal_connect(w.view, "notify::title", G_CALLBACK(onTitle), &w);
      webkit_settings_set_enable_developer_extras(settings, TRUE);
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
    g_signal_connect(w.window, "map-event", G_CALLBACK(onMap), &w);
    g_signal_connect(w.window, "destroy", G_CALLBACK(onDestroy), &w);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w.view));
    gtk_widget_show(GTK_WIDGET(w.view));
    gtk_widget_realize(w.window);  // exists from the start, mapped or not
    webkit_web_view_load_uri(w.view, (std::string(kPageOrigin) + std::string(config.url)).c_str());
    impl.windows.push_back(std::move(owned));
  }
  for (const auto& w : impl.windows) {
    if (w->config->visible) gtk_widget_show(w->window);
  }
  // Not grabbed is not fatal: the settings say so and offer to choose another combination.
  if (const auto shortcut = rememberedShortcut(impl.memory->state())) {
    impl.lockShortcut->bind(*shortcut);
  }

  if (impl.testHooks.enabled) {
    std::printf("PID %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onTestInput,
                   &impl);
    g_io_channel_unref(input);
  }
  // Ended by the session (log-out, shutdown) or a terminal: leave through the loop, so the
  // window placements and the pages' storage are written as at a normal close.
  std::vector<guint> signalSources;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    signalSources.push_back(g_unix_signal_add(
        sig,
        [](gpointer p) -> gboolean {
          static_cast<GtkShell::Impl*>(p)->quit(0);
          return G_SOURCE_CONTINUE;
        },
        &impl));
  }
  impl.running = true;
  gtk_main();
  impl.running = false;
  for (const guint id : signalSources) g_source_remove(id);
  impl.memory->flush();
  impl.lockShortcut->unbind();

  // Tear the views down while the loop can still finish WebKit's own shutdown work.
  while (!impl.windows.empty()) gtk_widget_destroy(impl.windows.back()->window);
  g_object_unref(impl.webContext);
  impl.webContext = nullptr;
  return impl.exitStatus;
}

// ---- window operations --------------------------------------------------------------------

std::vector<std::string> GtkShell::windowLabels() const {
  std::vector<std::string> out;
  for (const auto& w : impl_->windows) out.push_back(w->label);
  return out;
}

bool GtkShell::isVisible(std::string_view label) const {
  const ShellWindow* w = impl_->find(label);
  return w && gtk_widget_get_visible(w->window);
}

bool GtkShell::isMaximized(std::string_view label) const {
  const ShellWindow* w = impl_->find(label);
  return w && gtk_window_is_maximized(GTK_WINDOW(w->window));
}

bool GtkShell::isFocused(std::string_view label) const {
  const ShellWindow* w = impl_->find(label);
  return w && gtk_window_is_active(GTK_WINDOW(w->window));
}

bool GtkShell::isAlwaysOnTop(std::string_view label) const {
  const ShellWindow* w = impl_->find(label);
  return w && w->alwaysOnTop;
}

bool GtkShell::isDecorated(std::string_view label) const {
  const ShellWindow* w = impl_->find(label);
  return w && gtk_window_get_decorated(GTK_WINDOW(w->window));
}

std::string GtkShell::title(std::string_view label) const {
  const ShellWindow* w = impl_->find(label);
  const char* t = w ? gtk_window_get_title(GTK_WINDOW(w->window)) : nullptr;
  return t ? t : "";
}

Size GtkShell::innerSize(std::string_view label) const {
  const ShellWindow* w = impl_->find(label);
  Size s;
  if (w) gtk_window_get_size(GTK_WINDOW(w->window), &s.width, &s.height);
  return s;
}

double GtkShell::scaleFactor(std::string_view label) const {
  const ShellWindow* w = impl_->find(label);
  return w ? gtk_widget_get_scale_factor(w->window) : 1.0;
}

void GtkShell::show(std::string_view label) {
  if (ShellWindow* w = impl_->find(label)) {
    if (w->config->focus) {
      gtk_window_present(GTK_WINDOW(w->window));
    } else {
      gtk_widget_show(w->window);
    }
  }
}

void GtkShell::hide(std::string_view label) {
  if (ShellWindow* w = impl_->find(label)) gtk_widget_hide(w->window);
}

void GtkShell::setFocus(std::string_view label) {
  if (ShellWindow* w = impl_->find(label)) gtk_window_present(GTK_WINDOW(w->window));
}

void GtkShell::setAlwaysOnTop(std::string_view label, bool on) {
  if (ShellWindow* w = impl_->find(label)) {
    w->alwaysOnTop = on;
    gtk_window_set_keep_above(GTK_WINDOW(w->window), on);
  }
}

void GtkShell::setIgnoreCursorEvents(std::string_view label, bool ignore) {
  if (ShellWindow* w = impl_->find(label)) {
    w->ignoreCursor = ignore;
    applyInputShape(*w);
  }
}

void GtkShell::startDragging(std::string_view label) {
  ShellWindow* w = impl_->find(label);
  if (!w) return;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w->window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, x, y, GDK_CURRENT_TIME);
}

void GtkShell::toggleMaximize(std::string_view label) {
  if (ShellWindow* w = impl_->find(label)) {
    GtkWindow* window = GTK_WINDOW(w->window);
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  }
}

void GtkShell::deliverEvent(std::string_view label, std::string_view event,
                            const std::string& payloadJson) {
  ShellWindow* w = impl_->find(label);
  if (!w) return;
  const std::string name(event);
  if (!g_utf8_validate(name.c_str(), -1, nullptr) ||
      !g_utf8_validate(payloadJson.data(), static_cast<gssize>(payloadJson.size()), nullptr)) {
    return;
  }
  // Name and payload travel as values; the page parses the payload as JSON, never as code.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(name.c_str()));
  g_variant_builder_add(
      &args, "{sv}", "payload",
      g_variant_new_take_string(g_strndup(payloadJson.data(), payloadJson.size())));
  webkit_web_view_call_async_javascript_function(
      w->view, "window.__KEZO_SHELL__ && window.__KEZO_SHELL__.deliver(event, payload);", -1,
      g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
      },
      nullptr);
}

void GtkShell::openDialog(std::string_view parentLabel, OpenDialogRequest request,
                          DialogDone done) {
  ShellWindow* w = impl_->find(parentLabel);
  auto granting = [impl = impl_.get(), done = std::move(done)](std::vector<std::string> paths) {
    for (const std::string& path : paths) impl->fileGrants.grantPicked(path);
    done(std::move(paths));
  };
  showOpenDialog(w ? GTK_WINDOW(w->window) : nullptr, std::move(request), std::move(granting));
}

void GtkShell::saveDialog(std::string_view parentLabel, SaveDialogRequest request,
                          DialogDone done) {
  ShellWindow* w = impl_->find(parentLabel);
  showSaveDialog(w ? GTK_WINDOW(w->window) : nullptr, std::move(request), std::move(done));
}

void GtkShell::restart() {
  // A new process rather than exec: exec would leave this instance's WebKit helpers behind.
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  std::string path = exe ? exe : "";
  g_free(exe);
  constexpr std::string_view kDeleted = " (deleted)";  // the file was replaced by an update
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
    path.resize(path.size() - kDeleted.size());
  if (!path.empty()) {
    std::vector<gchar*> argv;
    argv.push_back(path.data());
    for (std::string& a : impl_->programArgs) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &error)) {
      g_error_free(error);
    }
  }
  impl_->quit(0);
}

}  // namespace kezo::shell::gtk
