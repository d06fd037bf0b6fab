/*
 * Tests the built-in facilities through a real router and event bus, with a backend that records
 * calls instead of opening windows. The fixture registers the facilities, a test sends commands as
 * a window with a given label would, and the checks look at the answer or at what the backend
 * noted. Since commands go through Router::call, the permission table takes part as well. The
 * window table is tested at the end, without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kezo/shell/builtin_facilities.h"
#include "kezo/shell/window_table.h"

namespace kezo::shell {
namespace {

using nlohmann::json;

// Owns its strings, because the backend receives the label and event as views that may end with
// the call.
struct Delivery {
  std::string label, event, payload;
};

// Stands in for the desktop. Queries give fixed answers that differ between the two windows where
// a test depends on it, and commands leave a line of text in actions, so one comparison checks the
// operation, its window and the order.
class FakeBackend : public ShellBackend {
 public:
  // The windows that exist; a test shortens this list to play a closed window.
  std::vector<std::string> labels{"main", "overlay"};
  std::vector<std::string> actions;
  std::vector<Delivery> deliveries;
  std::optional<OpenDialogRequest> lastOpen;
  std::optional<SaveDialogRequest> lastSave;
  // What the next dialog returns: set it before the call. Empty means that the user cancelled.
  std::vector<std::string> dialogAnswer;
  bool restarted = false;

  std::vector<std::string> windowLabels() const override { return labels; }
  // Only main is visible, so a query that went to the wrong window shows in the answer.
  bool isVisible(std::string_view label) const override { return label == "main"; }
  bool isMaximized(std::string_view) const override { return false; }
  bool isFocused(std::string_view) const override { return false; }
  bool isAlwaysOnTop(std::string_view label) const override { return label == "overlay"; }
  bool isDecorated(std::string_view label) const override { return label == "main"; }
  std::string title(std::string_view) const override { return "t"; }
  Size innerSize(std::string_view) const override { return {300, 260}; }
  double scaleFactor(std::string_view) const override { return 1.0; }
  void show(std::string_view l) override { actions.push_back("show " + std::string(l)); }
  void hide(std::string_view l) override { actions.push_back("hide " + std::string(l)); }
  void setFocus(std::string_view l) override { actions.push_back("focus " + std::string(l)); }
  void setAlwaysOnTop(std::string_view l, bool on) override {
    actions.push_back("top " + std::string(l) + (on ? " on" : " off"));
  }
  void setIgnoreCursorEvents(std::string_view l, bool on) override {
    actions.push_back("ignore " + std::string(l) + (on ? " on" : " off"));
  }
  void startDragging(std::string_view l) override { actions.push_back("drag " + std::string(l)); }
  void toggleMaximize(std::string_view l) override { actions.push_back("max " + std::string(l)); }
  void deliverEvent(std::string_view l, std::string_view e, const std::string& p) override {
    deliveries.push_back({std::string(l), std::string(e), p});
  }
  // Calls done before returning, which the fixture's call() relies on to have its answer in time.
  void openDialog(std::string_view, OpenDialogRequest r, DialogDone done) override {
    lastOpen = r;
    done(dialogAnswer);
  }
  void saveDialog(std::string_view, SaveDialogRequest r, DialogDone done) override {
    lastSave = r;
    done(dialogAnswer);
  }
  void restart() override { restarted = true; }
};

class Facilities : public ::testing::Test {
 protected:
  // Runs before each test on fresh members, so listeners and recorded actions don't carry over
  // from one test to the next.
  void SetUp() override { registerBuiltinFacilities(router, backend, bus); }

  // Sends a command in the name of the window given by label and returns its answer. The
  // completion writes to a local variable by reference, so it has to run before router.call
  // returns; a command answered later would not fit this helper. With no answer the test fails,
  // and an error is returned so that the checks after it can still run.
  Answer call(std::string_view cmd, const json& args = json::object(), std::string label = "main") {
    std::optional<Answer> answer;
    router.call(Caller{std::move(label)}, cmd, args, [&](Answer r) { answer = std::move(r); });
    EXPECT_TRUE(answer) << cmd;
    return answer.value_or(host::fail("no answer"));
  }
  // A call made for what it does; its answer is not looked at.
  void run(std::string_view cmd, const json& args = json::object(), std::string label = "main") {
    (void)call(cmd, args, std::move(label));
  }

  // The backend and bus are declared before the router, so they are destroyed after it and outlive
  // the handlers it holds.
  FakeBackend backend;
  EventBus bus;
  Router router;
};

TEST_F(Facilities, EventsReachOnlyWindowsThatListen) {
  // The caller's label, not an argument, decides which window listens. The overlay listens to both
  // events and main to one, so a delivery to the wrong window would show.
  run("plugin:event|listen", {{"event", "kezo://rezov"}}, "overlay");
  run("plugin:event|listen", {{"event", "kezo://lock"}}, "overlay");
  run("plugin:event|listen", {{"event", "kezo://rezov"}}, "main");

  EXPECT_TRUE(call("plugin:event|emit_to",
                   {{"target", "overlay"}, {"event", "kezo://rezov"}, {"payload", "1"}})
                  .ok());
  // emit goes to both listeners of the event, while emit_to above reaches only its target.
  EXPECT_TRUE(call("plugin:event|emit", {{"event", "kezo://rezov"}, {"payload", "2"}}).ok());
  EXPECT_TRUE(call("plugin:event|emit", {{"event", "kezo://lock"}, {"payload", "true"}}).ok());
  // A target without listeners, or without a window, receives nothing and is no failure.
  EXPECT_TRUE(call("plugin:event|emit_to", {{"target", "main"}, {"event", "kezo://lock"}}).ok());
  // No window called "gone" exists, and the call must still answer with success.
  EXPECT_TRUE(call("plugin:event|emit_to", {{"target", "gone"}, {"event", "kezo://rezov"}}).ok());

  std::vector<std::string> got;
  for (const Delivery& d : backend.deliveries)
    got.push_back(d.label + " " + d.event + " " + d.payload);
  // Four deliveries from five calls: one for the targeted event, two for the first emit, one for
  // the second, and none for the last two. For the emit to both windows main comes first, although
  // the overlay listened first.
  EXPECT_EQ(got, (std::vector<std::string>{"overlay kezo://rezov 1", "main kezo://rezov 2",
                                           "overlay kezo://rezov 2", "overlay kezo://lock true"}));
  EXPECT_EQ(backend.deliveries.size(), 4u);
  run("plugin:event|emit_to", {{"target", "main"}, {"event", "kezo://rezov"}});
  EXPECT_EQ(backend.deliveries.back().payload, "null") << "an absent payload is null";
}

// Listeners are counted per window and event: two listens need two unlistens before delivery
// stops.
TEST_F(Facilities, UnlistenAndReloadStopDelivery) {
  run("plugin:event|listen", {{"event", "e"}}, "overlay");
  run("plugin:event|listen", {{"event", "e"}}, "overlay");
  run("plugin:event|unlisten", {{"event", "e"}}, "overlay");
  run("plugin:event|emit_to", {{"target", "overlay"}, {"event", "e"}});
  // One delivery, not two: a window gets an event once, however many listeners it has.
  EXPECT_EQ(backend.deliveries.size(), 1u) << "one of two listeners remains";
  run("plugin:event|unlisten", {{"event", "e"}}, "overlay");
  run("plugin:event|emit_to", {{"target", "overlay"}, {"event", "e"}});
  EXPECT_EQ(backend.deliveries.size(), 1u);

  run("plugin:event|listen", {{"event", "e"}}, "overlay");
  // Plays a page reload, where the old page's listeners are gone without having called unlisten.
  // The emit after it must add no delivery.
  bus.forget("overlay");
  run("plugin:event|emit", {{"event", "e"}});
  EXPECT_EQ(backend.deliveries.size(), 1u);
}

// The payload is JSON carried as text, and is compared byte for byte. Parsing and writing it again
// would reorder the members and turn 1.50 into 1.5.
TEST_F(Facilities, EventPayloadTravelsAsSent) {
  run("plugin:event|listen", {{"event", "kezo://rezov"}}, "overlay");
  // Member order, escapes and number spellings are the sender's: the text is not re-encoded.
  const std::string payload =
      R"({"z":1,"name":"Kézo \"the\" Rezov\u2028line","n":[1.50,-2e-7,null],"a":true})";
  run("plugin:event|emit_to",
      {{"target", "overlay"}, {"event", "kezo://rezov"}, {"payload", payload}});
  ASSERT_EQ(backend.deliveries.size(), 1u);
  EXPECT_EQ(backend.deliveries[0].payload, payload);

  // A payload that is present must be a string that holds valid JSON. The four values break this
  // in different ways: broken JSON, an empty string, a number, and an object passed directly
  // instead of as text.
  for (const json& bad : {json("{not json"), json(""), json(42), json::object()}) {
    EXPECT_EQ(
        call("plugin:event|emit", {{"event", "kezo://rezov"}, {"payload", bad}}).error().message,
        "missing or invalid argument payload of command plugin:event|emit")
        << bad.dump();
  }
  // Still the one delivery from before: a refused payload reaches no window, though the overlay
  // listens to this event.
  EXPECT_EQ(backend.deliveries.size(), 1u);
}

// The message names both the argument and the full command. An empty event name counts as missing.
TEST_F(Facilities, EventArgumentsAreChecked) {
  EXPECT_EQ(call("plugin:event|listen", json::object()).error().message,
            "missing or invalid argument event of command plugin:event|listen");
  EXPECT_EQ(call("plugin:event|emit", {{"event", ""}}).error().message,
            "missing or invalid argument event of command plugin:event|emit");
  EXPECT_EQ(call("plugin:event|emit_to", {{"event", "e"}}).error().message,
            "missing or invalid argument target of command plugin:event|emit_to");
}

// The window is the one named by the label argument, or the caller's own if there is none.
TEST_F(Facilities, WindowOperationsActOnTheLabelledWindowOrTheCaller) {
  EXPECT_EQ(call("plugin:window|get_all_windows").value(), json::array({"main", "overlay"}));
  EXPECT_EQ(call("plugin:window|is_visible", {{"label", "overlay"}}).value(), false);
  // The same query without a label is answered for main, the default caller, and so gives the
  // opposite result.
  EXPECT_EQ(call("plugin:window|is_visible").value(), true);
  run("plugin:window|show", {{"label", "overlay"}});
  run("plugin:window|set_ignore_cursor_events", {{"ignore", true}}, "overlay");
  run("plugin:window|start_dragging", json::object(), "overlay");
  // A null label counts as absent, so this acts on the overlay, which is the caller.
  run("plugin:window|toggle_maximize", {{"label", nullptr}}, "overlay");
  run("plugin:window|hide", {{"label", "overlay"}});
  EXPECT_EQ(backend.actions,
            (std::vector<std::string>{"show overlay", "ignore overlay on", "drag overlay",
                                      "max overlay", "hide overlay"}));
}

TEST_F(Facilities, WindowFailures) {
  backend.labels = {"main"};  // the overlay was closed by the user
  EXPECT_EQ(call("plugin:window|get_all_windows").value(), json::array({"main"}));
  // The overlay's label is well formed but no longer in the backend's list, so the error is about
  // the window and not about the argument.
  EXPECT_EQ(call("plugin:window|show", {{"label", "overlay"}}).error().message,
            "window overlay not found");
  // A label of the wrong type is an error; it does not fall back to the caller as an absent one
  // does.
  EXPECT_EQ(call("plugin:window|is_visible", {{"label", 3}}).error().message,
            "missing or invalid argument label of command plugin:window|is_visible");
  // The flag must be a real boolean: the text "yes" is refused.
  EXPECT_EQ(call("plugin:window|set_ignore_cursor_events", {{"ignore", "yes"}}).error().message,
            "missing or invalid argument ignore of command plugin:window|set_ignore_cursor_events");
  // Allowed by the permission set, but not something this shell does.
  EXPECT_EQ(call("plugin:window|activity_name").error().message,
            "Command plugin:window|activity_name not found");
  // None of the failed calls may have reached the backend.
  EXPECT_TRUE(backend.actions.empty());
}

// The form of the answer follows the request: a single path as a string, a list when "multiple" is
// set, and null when nothing was chosen.
TEST_F(Facilities, DialogsDecodeOptionsAndAnswerPathOrNull) {
  // One path and no "multiple" option, so the answer is a plain string and not an array of one.
  backend.dialogAnswer = {"/home/u/logs/combat_2024-01-01.txt"};
  Answer r =
      call("plugin:dialog|open",
           {{"options",
             {{"defaultPath", "/home/u/logs"},
              {"filters", json::array({{{"name", "Combat logs"}, {"extensions", {"txt"}}}})}}}});
  EXPECT_EQ(r.value(), "/home/u/logs/combat_2024-01-01.txt");
  ASSERT_TRUE(backend.lastOpen);
  EXPECT_FALSE(backend.lastOpen->directory);
  EXPECT_EQ(backend.lastOpen->defaultPath, "/home/u/logs");
  ASSERT_EQ(backend.lastOpen->filters.size(), 1u);
  EXPECT_EQ(backend.lastOpen->filters[0].name, "Combat logs");
  EXPECT_EQ(backend.lastOpen->filters[0].extensions, std::vector<std::string>{"txt"});

  // The same command with "multiple" set returns both paths.
  backend.dialogAnswer = {"/a", "/b"};
  EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"multiple", true}}}}).value(),
            json::array({"/a", "/b"}));

  // An empty list stands for cancelling, which is a success with the value null and not an error.
  backend.dialogAnswer = {};
  r = call("plugin:dialog|save", {{"options", {{"defaultPath", "fight.csv"}}}});
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.value().is_null()) << "a cancelled dialog answers null";
  EXPECT_EQ(backend.lastSave->defaultPath, "fight.csv");
  EXPECT_TRUE(call("plugin:dialog|open", {{"options", {{"directory", true}, {"defaultPath", ""}}}})
                  .value()
                  .is_null());
  EXPECT_TRUE(backend.lastOpen->directory);
  // The empty text must not be passed on as a path.
  EXPECT_FALSE(backend.lastOpen->defaultPath) << "an empty default path is no default";

  // A filter needs its extensions; with only a name, the whole filters argument is refused.
  EXPECT_EQ(
      call("plugin:dialog|save", {{"options", {{"filters", json::array({{{"name", "CSV"}}})}}}})
          .error()
          .message,
      "missing or invalid argument filters of command plugin:dialog|save");
}

TEST_F(Facilities, AppAndProcess) {
  EXPECT_EQ(call("plugin:app|version").value(), "1.0.0");
  EXPECT_EQ(call("plugin:app|name").value(), "Kezo Rezov");
  EXPECT_EQ(call("plugin:app|identifier").value(), "com.toolsbydorrat.kezometer");
  // "exit" is not in the permission table, so the router refuses it before the facility is asked.
  // The message also shows that the facility is registered, since an unknown one would be reported
  // as not found.
  EXPECT_EQ(call("plugin:process|exit").error().message,
            "Command plugin:process|exit not allowed by ACL");
  // Checked before the restart call, so that the flag below can only come from that call.
  EXPECT_FALSE(backend.restarted);
  EXPECT_TRUE(call("plugin:process|restart").ok());
  EXPECT_TRUE(backend.restarted);
}

TEST(WindowTable, MainAndOverlayAsConfigured) {
  // Asserted first, because the references below index the table.
  ASSERT_EQ(kWindowTable.size(), 2u);
  const WindowConfig& main = kWindowTable[0];
  const WindowConfig& overlay = kWindowTable[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  // Main starts visible, as an ordinary framed window with an entry in the taskbar.
  EXPECT_TRUE(main.visible && main.decorations && !main.transparent && !main.alwaysOnTop &&
              !main.skipTaskbar);
  EXPECT_EQ(std::tuple(main.width, main.height, main.minWidth, main.minHeight),
            std::tuple(1180, 760, 860, 560));
  // An assertion, since the colour is optional and is dereferenced next.
  ASSERT_TRUE(main.backgroundColor);
  EXPECT_EQ(std::tuple(main.backgroundColor->r, main.backgroundColor->g, main.backgroundColor->b),
            std::tuple(7, 10, 20));
  EXPECT_EQ(overlay.label, "overlay");
  EXPECT_EQ(overlay.url, "overlay.html");
  // The overlay is the opposite: hidden at the start, frameless and see-through, above other
  // windows and absent from the taskbar.
  EXPECT_TRUE(!overlay.visible && !overlay.decorations && overlay.transparent && !overlay.shadow &&
              overlay.alwaysOnTop && overlay.skipTaskbar);
  EXPECT_EQ(std::tuple(overlay.width, overlay.height, overlay.minWidth, overlay.minHeight),
            std::tuple(300, 260, 200, 120));
  // A transparent window must not bring a background colour of its own.
  EXPECT_FALSE(overlay.backgroundColor);
  // Compares addresses: the search must return the row of the table itself, not a copy, and null
  // for an unknown label.
  EXPECT_EQ(findWindowConfig("overlay"), &overlay);
  EXPECT_EQ(findWindowConfig("settings"), nullptr);
}

}  // namespace
}  // namespace kezo::shell
