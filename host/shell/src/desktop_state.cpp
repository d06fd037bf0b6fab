/*
 * Turns the remembered desktop state into JSON text and back. Reading starts from an empty state
 * and adds only what passes its checks, so one bad entry does not cost the others.
 */
#include "kezo/shell/desktop_state.h"

#include <nlohmann/json.hpp>

namespace kezo::shell {

std::string writeDesktopState(const DesktopState& state) {
  nlohmann::ordered_json windows = nlohmann::ordered_json::object();
  for (const auto& [label, p] : state.windows) {
    windows[label] = {{"x", p.x},
                      {"y", p.y},
                      {"width", p.width},
                      {"height", p.height},
                      {"maximized", p.maximized}};
  }
  nlohmann::ordered_json out{{"windows", windows}};
  // Left out when unset, which reads back as unset.
  if (state.lockShortcut) out["lockShortcut"] = *state.lockShortcut;
  return out.dump(2) + "\n";
}

namespace {

// Accepts whole numbers only: 300 passes, 300.0 is a floating-point value and is refused. The
// range limit keeps the cast to int from overflowing.
std::optional<int> intMember(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<long long>();
  if (v < -1'000'000 || v > 1'000'000) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

DesktopState readDesktopState(std::string_view text) {
  DesktopState state;
  // With exceptions turned off, damaged text gives a discarded value instead of throwing.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return state;
  if (const auto it = doc.find("windows"); it != doc.end() && it->is_object()) {
    for (const auto& [label, entry] : it->items()) {
      if (!entry.is_object()) continue;
      const auto x = intMember(entry, "x"), y = intMember(entry, "y");
      const auto w = intMember(entry, "width"), h = intMember(entry, "height");
      // Negative x and y are allowed; only the size must be positive.
      if (!x || !y || !w || !h || *w <= 0 || *h <= 0) continue;
      WindowPlacement p{*x, *y, *w, *h, false};
      // Optional, unlike the four numbers: missing or not boolean, it leaves the window
      // unmaximized.
      if (const auto m = entry.find("maximized"); m != entry.end() && m->is_boolean()) {
        p.maximized = m->get<bool>();
      }
      state.windows[label] = p;
    }
  }
  if (const auto it = doc.find("lockShortcut"); it != doc.end() && it->is_string()) {
    state.lockShortcut = it->get<std::string>();
  }
  return state;
}

}  // namespace kezo::shell
