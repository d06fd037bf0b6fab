/*
 * Answers the pages' calls to the shell's own facilities: facts about the application, events
 * between pages, window control, file dialogs and restart. registerBuiltinFacilities binds each
 * handler to the router by name. A handler compares the operation with the names it knows, reads
 * its arguments through the small typed readers at the top and acts through the ShellBackend. Each
 * matching branch answers and returns, so an operation that matches none reaches the closing
 * commandNotFound. For events, the EventBus picks the listening windows and the backend delivers
 * to them; the dialog operations answer from a callback handed to the backend.
 */
#include "kezo/shell/builtin_facilities.h"

#include <algorithm>

#include "kezo/shell/identity.h"
#include "kezo/shell/window_table.h"

namespace kezo::shell {
namespace {

using host::fail;
using nlohmann::json;
using ojson = nlohmann::ordered_json;

// Rebuilds the name the page called, so that failure texts quote it whole: "window" and "show"
// give "plugin:window|show".
std::string fullName(std::string_view facility, std::string_view op) {
  return "plugin:" + std::string(facility) + "|" + std::string(op);
}

std::string badArgument(std::string_view facility, std::string_view op, std::string_view arg) {
  return "missing or invalid argument " + std::string(arg) + " of command " +
         fullName(facility, op);
}

// The pointer leads into `args`, so it is valid only while `args` lives. Arguments that are not an
// object count as having no members, which lets the readers below take any JSON value.
const json* member(const json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

// An absent member and one of the wrong type both give nothing; a caller that must tell them apart
// looks at member() itself, as windowFacility does for "label".
std::optional<std::string> stringArg(const json& args, std::string_view name) {
  const json* v = member(args, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> boolArg(const json& args, std::string_view name) {
  const json* v = member(args, name);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// The payload is JSON text, passed on as it came so that the receiver gets exactly what was
// sent. Nothing when it is not JSON.
std::optional<std::string> payloadText(const json& args) {
  const json* v = member(args, "payload");
  // An event without a payload is still valid: it is delivered with the JSON text "null".
  if (!v || v->is_null()) return std::string("null");
  if (!v->is_string()) return std::nullopt;
  std::string text = v->get<std::string>();
  // accept() only checks the syntax; the original text is returned, so spacing, member order and
  // number spelling survive.
  if (!json::accept(text)) return std::nullopt;
  return text;
}

// ---- app ----------------------------------------------------------------------------------

void appFacility(std::string_view op, const json&, Completion done) {
  if (op == "version") return done(std::string(kIdentity.version));
  if (op == "name") return done(std::string(kIdentity.productName));
  if (op == "identifier") return done(std::string(kIdentity.identifier));
  // A nullptr becomes JSON null, which is a successful answer and not a failure.
  if (op == "bundle_type") return done(nullptr);
  if (op == "shell_version") return done(std::string(kIdentity.version));
  if (op == "supports_multiple_windows") return done(true);
  // The shell emits no application events; listening is accepted and does nothing.
  if (op == "register_listener" || op == "remove_listener") return done(nullptr);
  done(fail(commandNotFound(fullName("app", op))));
}

// ---- event --------------------------------------------------------------------------------

void eventFacility(ShellBackend& backend, EventBus& bus, const Caller& caller, std::string_view op,
                   const json& args, Completion done) {
  // Every operation here needs an event name, so it is checked before the operation is looked at:
  // an unknown operation without one is reported as a bad argument.
  const auto event = stringArg(args, "event");
  if (!event || event->empty()) return done(fail(badArgument("event", op, "event")));
  if (op == "listen") {
    bus.listen(caller.label, *event);
    return done(nullptr);
  }
  if (op == "unlisten") {
    bus.unlisten(caller.label, *event);
    return done(nullptr);
  }
  if (op == "emit" || op == "emit_to") {
    // Starts from every window, the sender's own included; emit_to then narrows the list to one
    // label, or to none.
    std::vector<std::string> targets = backend.windowLabels();
    if (op == "emit_to") {
      const auto target = stringArg(args, "target");
      if (!target) return done(fail(badArgument("event", op, "target")));
      // A target that does not exist (any more) simply receives nothing.
      std::erase_if(targets, [&](const std::string& l) { return l != *target; });
    }
    // Checked before the loop, so a malformed payload is refused before any page has received the
    // event.
    const auto payload = payloadText(args);
    if (!payload) return done(fail(badArgument("event", op, "payload")));
    for (const std::string& label : bus.recipients(targets, *event)) {
      backend.deliverEvent(label, *event, *payload);
    }
    return done(nullptr);
  }
  done(fail(commandNotFound(fullName("event", op))));
}

// ---- window -------------------------------------------------------------------------------

void windowFacility(ShellBackend& backend, const Caller& caller, std::string_view op,
                    const json& args, Completion done) {
  // Read anew on each call, so the existence check below works on the windows the backend reports
  // now.
  const std::vector<std::string> labels = backend.windowLabels();
  if (op == "get_all_windows") return done(labels);

  // Without a label, or with a null one, the call acts on the window it came from. A label of
  // another type is refused instead of falling back to the caller, so that a mistaken call does
  // not act on the wrong window.
  std::string label = caller.label;
  if (const json* l = member(args, "label"); l && !l->is_null()) {
    if (!l->is_string()) return done(fail(badArgument("window", op, "label")));
    label = l->get<std::string>();
  }
  // Past this check the label is one the backend itself listed; the backend calls below rely on it
  // and do not check again.
  if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
    return done(fail("window " + label + " not found"));
  }
  // Null when the backend lists a window that the window table does not describe. The four
  // configuration queries below then answer true, the same as the defaults in WindowConfig.
  const WindowConfig* config = findWindowConfig(label);

  if (op == "is_visible") return done(backend.isVisible(label));
  if (op == "is_maximized") return done(backend.isMaximized(label));
  if (op == "is_focused") return done(backend.isFocused(label));
  if (op == "is_always_on_top") return done(backend.isAlwaysOnTop(label));
  if (op == "is_decorated") return done(backend.isDecorated(label));
  if (op == "is_enabled") return done(true);
  if (op == "is_fullscreen") return done(false);
  if (op == "is_resizable") return done(!config || config->resizable);
  if (op == "is_closable") return done(!config || config->closable);
  if (op == "is_maximizable") return done(!config || config->maximizable);
  if (op == "is_minimizable") return done(!config || config->minimizable);
  if (op == "title") return done(backend.title(label));
  if (op == "scale_factor") return done(backend.scaleFactor(label));
  if (op == "inner_size" || op == "outer_size") {
    const Size s = backend.innerSize(label);
    // The ordered JSON type keeps width ahead of height in the answer.
    return done(ojson{{"width", s.width}, {"height", s.height}});
  }
  if (op == "show") {
    backend.show(label);
    return done(nullptr);
  }
  if (op == "hide") {
    backend.hide(label);
    return done(nullptr);
  }
  if (op == "set_focus") {
    backend.setFocus(label);
    return done(nullptr);
  }
  if (op == "set_always_on_top") {
    // A missing or non-boolean flag is refused rather than read as false, since false would itself
    // change the window.
    const auto on = boolArg(args, "alwaysOnTop");
    if (!on) return done(fail(badArgument("window", op, "alwaysOnTop")));
    backend.setAlwaysOnTop(label, *on);
    return done(nullptr);
  }
  if (op == "set_ignore_cursor_events") {
    const auto ignore = boolArg(args, "ignore");
    if (!ignore) return done(fail(badArgument("window", op, "ignore")));
    backend.setIgnoreCursorEvents(label, *ignore);
    return done(nullptr);
  }
  if (op == "start_dragging") {
    backend.startDragging(label);
    return done(nullptr);
  }
  if (op == "toggle_maximize") {
    backend.toggleMaximize(label);
    return done(nullptr);
  }
  done(fail(commandNotFound(fullName("window", op))));
}

// ---- dialog -------------------------------------------------------------------------------

std::optional<std::vector<FileFilter>> filtersArg(const json& options) {
  // An empty list means that no filters were asked for, while nothing means that the value was
  // malformed. One bad item refuses the whole list, so a dialog does not open with part of its
  // filters.
  std::vector<FileFilter> filters;
  const json* f = member(options, "filters");
  if (!f || f->is_null()) return filters;
  if (!f->is_array()) return std::nullopt;
  for (const json& item : *f) {
    // An item that is not an object needs no check of its own: both lookups find nothing in it,
    // and the test below refuses it.
    const auto name = stringArg(item, "name");
    const json* exts = member(item, "extensions");
    if (!name || !exts || !exts->is_array()) return std::nullopt;
    FileFilter filter{*name, {}};
    for (const json& e : *exts) {
      if (!e.is_string()) return std::nullopt;
      filter.extensions.push_back(e.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

void dialogFacility(ShellBackend& backend, const Caller& caller, std::string_view op,
                    const json& args, Completion done) {
  // Static, because `options` may refer to it for the rest of the call. Absent or null options
  // thus behave like {}.
  static const json kNoOptions = json::object();
  const json* given = member(args, "options");
  const json& options = given && given->is_object() ? *given : kNoOptions;
  if (given && !given->is_null() && !given->is_object()) {
    return done(fail(badArgument("dialog", op, "options")));
  }
  // Options and filters are checked before the operation is matched, so a malformed filter list is
  // reported even when the operation is unknown.
  auto filters = filtersArg(options);
  if (!filters) return done(fail(badArgument("dialog", op, "filters")));
  std::optional<std::string> defaultPath = stringArg(options, "defaultPath");
  // An empty path counts as no default path. One that is not a string has already been read as
  // absent.
  if (defaultPath && defaultPath->empty()) defaultPath.reset();

  if (op == "open") {
    OpenDialogRequest request;
    // Both flags are optional: missing or not boolean, they read as false.
    request.directory = boolArg(options, "directory").value_or(false);
    request.multiple = boolArg(options, "multiple").value_or(false);
    request.defaultPath = std::move(defaultPath);
    request.filters = std::move(*filters);
    // Copied out because `request` is moved from in the same call that builds the callback.
    const bool multiple = request.multiple;
    backend.openDialog(caller.label, std::move(request),
                       [done = std::move(done), multiple](std::vector<std::string> paths) {
                         // No path is answered with null. Otherwise the shape follows the request
                         // and not the number of paths: one chosen file "/a" gives ["/a"] when
                         // `multiple` was set and "/a" when it was not.
                         if (paths.empty()) return done(nullptr);
                         if (multiple) return done(paths);
                         done(paths.front());
                       });
    // `done` now belongs to the callback, so nothing here may answer after handing it over.
    return;
  }
  if (op == "save") {
    SaveDialogRequest request;
    request.defaultPath = std::move(defaultPath);
    request.filters = std::move(*filters);
    backend.saveDialog(caller.label, std::move(request),
                       [done = std::move(done)](std::vector<std::string> paths) {
                         // A save has one target, so the answer is a plain string or null, never a
                         // list.
                         if (paths.empty()) return done(nullptr);
                         done(paths.front());
                       });
    return;
  }
  done(fail(commandNotFound(fullName("dialog", op))));
}

}  // namespace

// The handlers keep references to `backend` and `bus`, so both must outlive the router's last
// call. The explicit handler types name the registerFacility overload: FacilityHandler for those
// that ignore the caller, CallerFacilityHandler for those that need its label.
void registerBuiltinFacilities(Router& router, ShellBackend& backend, EventBus& bus) {
  router.registerFacility("app", FacilityHandler(appFacility));
  router.registerFacility(
      "event", CallerFacilityHandler([&backend, &bus](const Caller& caller, std::string_view op,
                                                      const json& args, Completion done) {
        eventFacility(backend, bus, caller, op, args, std::move(done));
      }));
  router.registerFacility(
      "window", CallerFacilityHandler([&backend](const Caller& caller, std::string_view op,
                                                 const json& args, Completion done) {
        windowFacility(backend, caller, op, args, std::move(done));
      }));
  router.registerFacility(
      "dialog", CallerFacilityHandler([&backend](const Caller& caller, std::string_view op,
                                                 const json& args, Completion done) {
        dialogFacility(backend, caller, op, args, std::move(done));
      }));
  router.registerFacility(
      "process", FacilityHandler([&backend](std::string_view op, const json&, Completion done) {
        if (op == "restart") {
          // The answer follows only once restart() has returned.
          backend.restart();
          return done(nullptr);
        }
        done(fail(commandNotFound(fullName("process", op))));
      }));
}

}  // namespace kezo::shell
