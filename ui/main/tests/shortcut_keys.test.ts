import { test } from "node:test";
import assert from "node:assert/strict";
import { shortcutFromKey, type KeyPress } from "../shortcut_keys.ts";

const press = (key: string, code: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
});

test("a key press in the shortcut field becomes the combination the host takes", () => {
  const cases: [KeyPress, string | null][] = [
    [press("L", "KeyL", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+L"],
    [press("!", "Digit1", { shiftKey: true, altKey: true }), "Alt+Shift+1"],
    [press("F9", "F9"), "F9"],
    [press("ArrowUp", "ArrowUp", { metaKey: true }), "Super+Up"],
    [press("ScrollLock", "ScrollLock"), "ScrollLock"],
    [press("Backspace", "Backspace"), ""],
    [press("Control", "ControlLeft", { ctrlKey: true }), null],
    [press("Shift", "ShiftLeft", { shiftKey: true }), null],
    [press("Tab", "Tab"), null],
    [press("Escape", "Escape"), null],
    [press("é", "", { ctrlKey: true }), null],
  ];
  for (const [e, expected] of cases) assert.equal(shortcutFromKey(e), expected, `${e.key} ${e.code}`);
});
