/*
 * Holds the fixed list of operations that pages may call, and answers whether a given one is on
 * it. Named arrays list the operations, and the permission table ties each array to a permission
 * name and a facility. isAllowed searches by facility and operation and ignores the permission
 * name, so the grants of a facility add up across its rows. An operation that is not listed is
 * refused. Everything is constexpr, so there is nothing to set up and no state to guard.
 */
#include "kezo/shell/permissions.h"

#include <array>

namespace kezo::shell {
namespace {

using Ops = std::string_view;

// The array sizes here must equal the number of names. A larger size would compile and leave empty
// names at the end, and isAllowed would then accept an empty operation, which is what the router
// passes for a bare "plugin:app".
constexpr std::array<Ops, 8> kAppDefault{"version",           "name",
                                         "identifier",        "bundle_type",
                                         "shell_version",     "supports_multiple_windows",
                                         "register_listener", "remove_listener"};

// Open and save are separate arrays because they belong to separate permissions; dropping one row
// of the table withdraws that dialog and leaves the other.
constexpr std::array<Ops, 1> kDialogOpen{"open"};
constexpr std::array<Ops, 1> kDialogSave{"save"};

// Two rows of the table use this array, so a name added here is granted through both, and removing
// just one of those rows changes nothing in what isAllowed answers.
constexpr std::array<Ops, 4> kEvents{"emit", "emit_to", "listen", "unlisten"};

// These names read window state; the ones that change a window stand in one-name arrays below, so
// that each can be granted by itself. A name listed here is permitted, not necessarily
// implemented: "activity_name" passes the check, yet the window facility answers that the command
// is not found.
constexpr std::array<Ops, 27> kWindowQueries{"get_all_windows",
                                             "title",
                                             "theme",
                                             "scale_factor",
                                             "inner_position",
                                             "outer_position",
                                             "inner_size",
                                             "outer_size",
                                             "current_monitor",
                                             "primary_monitor",
                                             "available_monitors",
                                             "monitor_from_point",
                                             "cursor_position",
                                             "is_always_on_top",
                                             "is_closable",
                                             "is_decorated",
                                             "is_enabled",
                                             "is_focused",
                                             "is_fullscreen",
                                             "is_maximizable",
                                             "is_maximized",
                                             "is_minimizable",
                                             "is_minimized",
                                             "is_resizable",
                                             "is_visible",
                                             "activity_name",
                                             "scene_identifier"};
// From here on, a window operation needs both its array and a row in the table; an array without a
// row grants nothing.
constexpr std::array<Ops, 1> kWindowShow{"show"};
constexpr std::array<Ops, 1> kWindowHide{"hide"};
constexpr std::array<Ops, 1> kWindowFocus{"set_focus"};
constexpr std::array<Ops, 1> kWindowOnTop{"set_always_on_top"};
// The names are compared as whole strings and must match the part of the command after the bar
// exactly, as in "plugin:window|set_ignore_cursor_events".
constexpr std::array<Ops, 1> kWindowIgnoreCursor{"set_ignore_cursor_events"};
constexpr std::array<Ops, 1> kWindowDrag{"start_dragging"};
// Only the drag region's double click toggles maximize; there is no general maximize.
constexpr std::array<Ops, 1> kWindowToggleMaximize{"toggle_maximize"};
// "is_visible" is also among the window queries, so this grant overlaps with them: to withdraw the
// operation, both places must change.
constexpr std::array<Ops, 1> kWindowIsVisible{"is_visible"};

// These cover reading only; toggling the developer tools is a grant of its own.
constexpr std::array<Ops, 3> kWebviewDefault{"get_all_webviews", "webview_position",
                                             "webview_size"};
constexpr std::array<Ops, 1> kWebviewDevtools{"toggle_devtools"};

constexpr std::array<Ops, 5> kImageDefault{"new", "from_bytes", "from_path", "rgba", "size"};

// Names such as "new" and "set_icon" appear for the tray as well. They don't clash, because an
// operation is looked up only in rows of the facility it was called on.
constexpr std::array<Ops, 22> kMenuDefault{"new",
                                           "default",
                                           "get",
                                           "append",
                                           "prepend",
                                           "insert",
                                           "remove",
                                           "remove_at",
                                           "items",
                                           "popup",
                                           "text",
                                           "set_text",
                                           "is_enabled",
                                           "set_enabled",
                                           "is_checked",
                                           "set_checked",
                                           "set_accelerator",
                                           "set_icon",
                                           "set_as_app_menu",
                                           "set_as_window_menu",
                                           "set_as_windows_menu_for_app",
                                           "set_as_help_menu_for_app"};

constexpr std::array<Ops, 16> kTrayDefault{"new",
                                           "get_by_id",
                                           "remove_by_id",
                                           "set_icon",
                                           "set_icon_from_path",
                                           "set_icon_as_template",
                                           "set_native_icon",
                                           "set_menu",
                                           "set_title",
                                           "set_tooltip",
                                           "set_visible",
                                           "set_temp_dir_path",
                                           "set_show_menu_on_left_click",
                                           "set_show_menu_on_right_click",
                                           "show_menu",
                                           "set_icon_with_as_template"};

// Same rule as above: nine names for nine places, and a name that is added needs the size raised
// with it, or the code does not compile.
constexpr std::array<Ops, 9> kPathDefault{
    "basename",  "dirname", "extname",           "is_absolute",    "join",
    "normalize", "resolve", "resolve_directory", "resolve_sidecar"};

constexpr std::array<Ops, 1> kResourcesDefault{"close"};

// Ending the process is not granted: a page may only restart the program.
constexpr std::array<Ops, 1> kProcessRestart{"restart"};

constexpr std::array<Ops, 4> kUpdaterDefault{"check", "download", "install",
                                             "download_and_install"};

// The columns are permission name, facility and operations. The facility must be spelled as the
// router receives it, before the bar. Several rows may share one facility: "window" has nine, and
// an operation in one of them is enough. The order of the rows has no effect on the answer.
constexpr std::array<Permission, 23> kPermissions{{
    {"app:default", "app", kAppDefault},
    {"dialog:allow-open", "dialog", kDialogOpen},
    {"dialog:allow-save", "dialog", kDialogSave},
    {"event:default", "event", kEvents},
    {"event:between-windows", "event", kEvents},
    {"window:default", "window", kWindowQueries},
    {"window:allow-show", "window", kWindowShow},
    {"window:allow-hide", "window", kWindowHide},
    {"window:allow-set-focus", "window", kWindowFocus},
    {"window:allow-set-always-on-top", "window", kWindowOnTop},
    {"window:allow-set-ignore-cursor-events", "window", kWindowIgnoreCursor},
    {"window:allow-start-dragging", "window", kWindowDrag},
    {"window:allow-toggle-maximize", "window", kWindowToggleMaximize},
    {"window:allow-is-visible", "window", kWindowIsVisible},
    {"webview:default", "webview", kWebviewDefault},
    {"webview:allow-toggle-devtools", "webview", kWebviewDevtools},
    {"image:default", "image", kImageDefault},
    {"menu:default", "menu", kMenuDefault},
    {"tray:default", "tray", kTrayDefault},
    {"path:default", "path", kPathDefault},
    {"resources:default", "resources", kResourcesDefault},
    {"process:allow-restart", "process", kProcessRestart},
    {"updater:default", "updater", kUpdaterDefault},
}};

}  // namespace

// The span points at static data and stays valid for the whole run of the program.
std::span<const Permission> permissionTable() {
  return kPermissions;
}

// Matching is exact and case-sensitive. An unknown facility matches no row and ends in false, so a
// new facility stays closed until it has a row here.
bool isAllowed(std::string_view facility, std::string_view operation) {
  for (const Permission& p : kPermissions) {
    // A facility's row without the operation must not end the search: for "window" and "show" the
    // first matching row holds only queries, and the next one grants it.
    if (p.facility != facility) continue;
    for (std::string_view op : p.operations) {
      if (op == operation) return true;
    }
  }
  return false;
}

}  // namespace kezo::shell
