import { injected } from "./channel.ts";
import { invoke } from "./core.ts";

/** A window of the program, addressed by its label. */
export class ShellWindow {
  constructor(readonly label: string) {}

  private call<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${op}`, { label: this.label, ...args });
  }

  isVisible(): Promise<boolean> {
    return this.call<boolean>("is_visible");
  }
  show(): Promise<void> {
    return this.call<void>("show");
  }
  hide(): Promise<void> {
    return this.call<void>("hide");
  }
  setFocus(): Promise<void> {
    return this.call<void>("set_focus");
  }
  /** While on, every click and hover passes through the window to what lies below. */
  setIgnoreCursorEvents(ignore: boolean): Promise<void> {
    return this.call<void>("set_ignore_cursor_events", { ignore });
  }
  /** Starts moving the window with the mouse; call it while the left button is held. */
  startDragging(): Promise<void> {
    return this.call<void>("start_dragging");
  }
  toggleMaximize(): Promise<void> {
    return this.call<void>("toggle_maximize");
  }
}

/** The windows that exist now (a window closed by the user is gone until the next start). */
export async function getAllWindows(): Promise<ShellWindow[]> {
  const labels = await invoke<string[]>("plugin:window|get_all_windows");
  return labels.map((l) => new ShellWindow(l));
}

/** The window this page lives in. Outside the shell it is labelled "main". */
export function getCurrentWindow(): ShellWindow {
  return new ShellWindow(injected()?.label ?? "main");
}
