// Turns a key press in the settings' shortcut field into the text the host takes
// ("Ctrl+Shift+L"), so the player presses the combination instead of spelling it.

export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const NAMED: Record<string, string> = {
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  PageUp: "PageUp",
  PageDown: "PageDown",
  Home: "Home",
  End: "End",
  Insert: "Insert",
  Delete: "Delete",
  Pause: "Pause",
  ScrollLock: "ScrollLock",
};

/**
 * The combination of one key press, modifiers in the host's order; "" for Backspace alone (turns
 * the shortcut off); null for a press that only holds modifiers, Tab or Escape, which keep their
 * usual meaning in the dialog.
 */
export function shortcutFromKey(e: KeyPress): string | null {
  const plain = !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
  if (plain && (e.key === "Backspace" || e.key === "Delete")) return "";
  if (e.key === "Tab" || e.key === "Escape") return null;
  let key: string | undefined;
  // The physical key, so that Shift+1 is "Shift+1" rather than "Shift+!".
  const code = e.code ?? "";
  if (/^Key[A-Z]$/.test(code)) key = code.slice(3);
  else if (/^Digit[0-9]$/.test(code)) key = code.slice(5);
  else if (/^F([1-9]|1[0-9]|2[0-4])$/.test(e.key)) key = e.key;
  else if (NAMED[e.key] !== undefined) key = NAMED[e.key];
  else if (/^[a-z0-9]$/i.test(e.key)) key = e.key.toUpperCase();
  if (key === undefined) return null;
  const parts: string[] = [];
  if (e.ctrlKey) parts.push("Ctrl");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  if (e.metaKey) parts.push("Super");
  parts.push(key);
  return parts.join("+");
}
