// The program's two windows, as configuration. The backend realises each entry as it stands;
// nothing else in the program creates, shows or hides a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kezo::shell {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct WindowConfig {
  std::string_view label;
  std::string_view url;  // path of the page inside the embedded table, without the leading "/"
  std::string_view title;
  bool create = true;
  bool visible = true;
  int width = 0, height = 0;        // logical pixels
  int minWidth = 0, minHeight = 0;  // logical pixels
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool decorations = true;
  bool transparent = false;  // the desktop shows through where the page paints nothing
  bool shadow = true;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  bool focus = true;
  bool dragDropEnabled = true;
  std::optional<Rgb> backgroundColor;  // shown before the page paints
};

inline constexpr std::array<WindowConfig, 2> kWindowTable{{
    {
        .label = "main",
        .url = "index.html",
        .title = "Kezo Rezov",
        .visible = true,
        .width = 1180,
        .height = 760,
        .minWidth = 860,
        .minHeight = 560,
        .backgroundColor = Rgb{7, 10, 20},
    },
    {
        .label = "overlay",
        .url = "overlay.html",
        .title = "Kezo Rezov Overlay",
        .visible = false,
        .width = 300,
        .height = 260,
        .minWidth = 200,
        .minHeight = 120,
        .decorations = false,
        .transparent = true,
        .shadow = false,
        .alwaysOnTop = true,
        .skipTaskbar = true,
        .backgroundColor = std::nullopt,
    },
}};

const WindowConfig* findWindowConfig(std::string_view label);

}  // namespace kezo::shell
