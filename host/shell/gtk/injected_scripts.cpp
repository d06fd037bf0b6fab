/*
 * Supplies two page scripts as text: a bootstrap completed with one window's label and the secret,
 * and a drag script that is the same for every window. In the page, the bootstrap wraps the
 * message handler's postMessage so that text messages start with the secret, and publishes the
 * object through which events arrive. The drag script looks the handler up at each call, so its
 * messages pass through that wrapper wherever the bootstrap has run.
 */
#include "injected_scripts.h"

#include <nlohmann/json.hpp>

namespace kezo::shell::gtk {

namespace {

// The early return keeps a second run from wrapping postMessage again, which would prefix the
// secret twice. With the secret "ab", the message {"cmd":"x"} leaves as ab{"cmd":"x"}. deliver
// walks a copy of the sinks, so a sink may unsubscribe while it runs, and one that throws does not
// stop the rest.
constexpr std::string_view kBootstrap = R"js((() => {
  "use strict";
  if (window.__KEZO_SHELL__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kezo;
  if (channel) {
    // Held in this closure only: the page's code and its frames cannot read it back.
    const secret = __SECRET__;
    const post = channel.postMessage.bind(channel);
    channel.postMessage = (message) => post(typeof message === "string" ? secret + message : message);
  }
  const sinks = new Set();
  const shell = {
    label: __LABEL__,
    subscribe(sink) {
      sinks.add(sink);
      return () => { sinks.delete(sink); };
    },
    // Called by the shell with the payload as JSON text, never as code.
    deliver(event, payloadJson) {
      let payload;
      try { payload = JSON.parse(payloadJson); } catch (e) { return; }
      for (const sink of [...sinks]) {
        try { sink(event, payload); } catch (e) { console.error(e); }
      }
    },
  };
  // The channel's script object carries the wrapped postMessage. Nothing else holds it, and once
  // collected the engine hands out a fresh one without the secret: the shell object keeps it.
  if (channel) Object.defineProperty(shell, "channel", { value: channel });
  Object.defineProperty(window, "__KEZO_SHELL__", { value: Object.freeze(shell) });
})();
)js";

// A press on a span inside a div whose mark is empty climbs to the div and gives false, as the div
// is not the target; with "deep" it gives true. The mark is tested before interactive, so a marked
// button can itself drag, while an unmarked one under a deep mark cannot. If the page misses the
// release, the next move sees the button up and disarms without dragging.
constexpr std::string_view kDragRegions = R"js((() => {
  "use strict";
  const ATTR = "data-kezo-drag-region";
  const TAGS = new Set(["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY",
                        "OPTION", "AUDIO", "VIDEO", "IFRAME"]);
  const ROLES = new Set(["button", "checkbox", "combobox", "link", "listbox", "menu", "menubar",
                         "menuitem", "menuitemcheckbox", "menuitemradio", "option", "radio",
                         "scrollbar", "searchbox", "slider", "spinbutton", "switch", "tab",
                         "textbox", "treeitem"]);
  const interactive = (el) => {
    if (TAGS.has(el.tagName) || el.isContentEditable) return true;
    const role = el.getAttribute("role");
    if (role && ROLES.has(role.trim().toLowerCase())) return true;
    const tab = el.getAttribute("tabindex");
    return tab !== null && Number(tab) >= 0;
  };
  // The nearest mark decides; an unmarked interactive element on the way blocks the drag.
  const isDragRegion = (target) => {
    for (let el = target; el && el.nodeType === 1; el = el.parentElement) {
      if (el.hasAttribute(ATTR)) {
        const v = el.getAttribute(ATTR);
        if (v === "false") return false;
        if (v === "deep") return true;
        return el === target;
      }
      if (interactive(el)) return false;
    }
    return false;
  };
  const call = (op) => {
    const ch = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kezo;
    if (ch) ch.postMessage(JSON.stringify({ cmd: "plugin:window|" + op, args: {} })).catch(() => {});
  };
  // The drag starts on the first move with the button held: starting it on the press would
  // take the pointer away from the page and swallow the second click of a double click.
  let armed = false;
  document.addEventListener("mousedown", (e) => {
    armed = false;
    if (e.button !== 0 || !isDragRegion(e.target)) return;
    if (e.detail === 2) { call("toggle_maximize"); return; }
    armed = true;
  }, true);
  document.addEventListener("mousemove", (e) => {
    if (!armed) return;
    armed = false;
    if ((e.buttons & 1) !== 0) call("start_dragging");
  }, true);
  document.addEventListener("mouseup", () => { armed = false; }, true);
})();
)js";

}  // namespace

std::string bootstrapScript(std::string_view label, std::string_view channelSecret) {
  std::string script(kBootstrap);
  const auto fill = [&script](std::string_view name, std::string_view value) {
    // Dumping as JSON yields a quoted and escaped literal, so main becomes "main" and a quote in
    // the value cannot end the string early. The placeholder must occur in kBootstrap, or replace
    // throws; only its first occurrence is filled.
    script.replace(script.find(name), name.size(), nlohmann::json(std::string(value)).dump());
  };
  fill("__LABEL__", label);
  fill("__SECRET__", channelSecret);
  return script;
}

std::string_view dragRegionScript() {
  // The view refers to a string literal, so it stays valid for the whole run.
  return kDragRegions;
}

}  // namespace kezo::shell::gtk
