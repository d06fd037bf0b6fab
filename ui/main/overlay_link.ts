// The main window's line to the overlay window: showing and hiding it, the lock, and the meter
// pushes, which are throttled because renders can come many times a second.
import { LOCK_EVENT, OVERLAY_WINDOW, REZOV_EVENT, type RezovPayload } from "../shared/events.ts";

export const OVERLAY_PUSH_MS = 400;

/** What the link needs of the shell. */
export interface OverlayShell {
  findWindow(label: string): Promise<{ isVisible(): Promise<boolean>; show(): Promise<void>; hide(): Promise<void> } | null>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
}

export interface OverlayClock {
  monotonicNow(): number;
  setTimeout(fn: () => void, ms: number): unknown;
}

export class OverlayLink {
  private lastPushAt = 0;
  private trailingPush = false;

  /**
   * `shown` says whether the overlay is up (nothing is sent while it is not); `payload` is read
   * when a push is sent, so a delayed push carries the state of that moment.
   */
  constructor(
    private readonly shell: OverlayShell,
    private readonly clock: OverlayClock,
    private readonly shown: () => boolean,
    private readonly payload: () => RezovPayload,
  ) {}

  /**
   * Shows the overlay when hidden and hides it when shown; `onChange` hears the new visibility
   * before the window changes. False without an overlay window.
   */
  async toggle(onChange: (visible: boolean) => void): Promise<boolean> {
    const win = await this.shell.findWindow(OVERLAY_WINDOW);
    if (!win) return false;
    const visible = !(await win.isVisible());
    onChange(visible);
    if (visible) await win.show();
    else await win.hide();
    return true;
  }

  async sendLock(locked: boolean): Promise<void> {
    await this.shell.emitTo(OVERLAY_WINDOW, LOCK_EVENT, locked);
  }

  /** Sends the meter at most once per interval; `force` sends at once (a changed setting). */
  async push(force = false): Promise<void> {
    if (!this.shown()) return;
    const now = this.clock.monotonicNow();
    if (!force && now - this.lastPushAt < OVERLAY_PUSH_MS) {
      // Renders follow new log text, and none may follow a fight's last line for a long time:
      // one push at the end of the interval carries what this render would have sent.
      if (!this.trailingPush) {
        this.trailingPush = true;
        this.clock.setTimeout(() => {
          this.trailingPush = false;
          void this.push();
        }, OVERLAY_PUSH_MS - (now - this.lastPushAt));
      }
      return;
    }
    this.lastPushAt = now;
    try {
      await this.shell.emitTo(OVERLAY_WINDOW, REZOV_EVENT, this.payload());
    } catch {
      // The overlay window may have been closed; the next render tries again.
    }
  }
}
