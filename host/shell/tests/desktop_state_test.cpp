/*
 * Tests the text form of the saved desktop state and the shortcut notation stored in it. The state
 * is written and read back, then damaged texts are read to see which windows survive. The shortcut
 * cases run one input through parsing, the label and the accelerator.
 */
#include "kezo/shell/desktop_state.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "kezo/shell/shortcut.h"

namespace kezo::shell {
namespace {

TEST(DesktopState, RoundTripsPlacementsAndTheShortcut) {
  DesktopState state;
  // A negative x must survive the round trip, as must differing maximized flags.
  state.windows["main"] = {-12, 40, 1024, 700, true};
  state.windows["overlay"] = {1250, 120, 320, 280, false};
  state.lockShortcut = "Ctrl+Alt+F9";
  const DesktopState back = readDesktopState(writeDesktopState(state));
  ASSERT_EQ(back.windows.size(), 2u);
  const WindowPlacement& m = back.windows.at("main");
  EXPECT_EQ((std::array{m.x, m.y, m.width, m.height}), (std::array{-12, 40, 1024, 700}));
  EXPECT_TRUE(m.maximized);
  EXPECT_FALSE(back.windows.at("overlay").maximized);
  EXPECT_EQ(back.lockShortcut, "Ctrl+Alt+F9");
  // A state without a shortcut reads back without one, not with an empty text.
  EXPECT_FALSE(readDesktopState(writeDesktopState(DesktopState{})).lockShortcut);
}

// Reading must not fail as a whole: a bad window entry is dropped by itself, and a good one beside
// it stays.
TEST(DesktopState, DamagedTextKeepsOnlyWhatIsWhole) {
  struct Case {
    std::string text;
    std::size_t windows;
  };
  // Sizes must be positive, and coordinates whole numbers that fit an int, so 1.5, "1" and 9e12
  // each cost the window. The last row shows that a wrong maximized value does not.
  const Case cases[] = {
      {"", 0},
      {"not json", 0},
      {"[1,2]", 0},
      {R"({"windows": 3})", 0},
      {R"({"windows": {"main": {"x": 1, "y": 2, "width": 0, "height": 5}}})", 0},
      {R"({"windows": {"main": {"x": 1, "y": 2, "width": 9, "height": -5}}})", 0},
      {R"({"windows": {"main": {"x": "1", "y": 2, "width": 9, "height": 5}}})", 0},
      {R"({"windows": {"main": {"x": 1.5, "y": 2, "width": 9, "height": 5}}})", 0},
      {R"({"windows": {"main": {"x": 1, "y": 2, "width": 9e12, "height": 5}}})", 0},
      {R"({"windows": {"main": {"x": 1, "y": 2, "width": 9, "height": 5}, "overlay": []}})", 1},
      {R"({"windows": {"main": {"x": 1, "y": 2, "width": 9, "height": 5, "maximized": 1}}})", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readDesktopState(c.text).windows.size(), c.windows) << c.text;
  }
  EXPECT_FALSE(readDesktopState(R"({"lockShortcut": 5})").lockShortcut);
}

// A case without a label is one that must be refused; its accelerator is then not looked at.
TEST(Shortcut, ParsesWhatThePlayerTypesAndRefusesWhatWouldBreakTyping) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> label;
    std::string_view accelerator;
  };
  const Case cases[] = {
      {"Ctrl+Shift+L", "Ctrl+Shift+L", "<Control><Shift>l"},
      {"shift + ctrl + l", "Ctrl+Shift+L", "<Control><Shift>l"},
      {"Control+Alt+F9", "Ctrl+Alt+F9", "<Control><Alt>F9"},
      {"Super+7", "Super+7", "<Super>7"},
      {"Alt+pageup", "Alt+PageUp", "<Alt>Page_Up"},
      {"F12", "F12", "F12"},
      {"Shift+F24", "Shift+F24", "<Shift>F24"},
      {"ScrollLock", "ScrollLock", "Scroll_Lock"},
      {"Pause", "Pause", "Pause"},
      // A key alone, or with Shift only, would stop typing that character everywhere.
      {"L", std::nullopt, ""},
      {"Shift+L", std::nullopt, ""},
      {"Home", std::nullopt, ""},
      {"F0", std::nullopt, ""},
      {"F25", std::nullopt, ""},
      {"Ctrl+", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"Ctrl+Ctrl+L", std::nullopt, ""},
      {"Hyper+L", std::nullopt, ""},
      {"Ctrl+Shift", std::nullopt, ""},
      {"Ctrl+Ä", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto got = parseShortcut(c.text);
    // An assertion, because the label is dereferenced below.
    ASSERT_EQ(got.has_value(), c.label.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(shortcutLabel(*got), *c.label) << c.text;
      EXPECT_EQ(shortcutAccelerator(*got), c.accelerator) << c.text;
      // Saved labels are read again later, so a label must parse to an equal shortcut.
      EXPECT_EQ(parseShortcut(shortcutLabel(*got)), got) << "the label reads back: " << c.text;
    }
  }
  // The built-in default has to pass the same rules as typed text.
  EXPECT_TRUE(parseShortcut(kDefaultLockShortcut));
}

}  // namespace
}  // namespace kezo::shell
