// What the main window and the overlay say to each other: the overlay window's label, the two
// event names and what the meter event carries.
import type { StoredFight } from "../analysis/types.ts";

export const OVERLAY_WINDOW = "overlay";

/** The meter: the fight to show, the metric setting and the background opacity. */
export const REZOV_EVENT = "kezo://rezov";

/** Whether the overlay lets clicks pass through to the game (a boolean). */
export const LOCK_EVENT = "kezo://lock";

/** What the main window sends with the meter event. */
export interface RezovPayload {
  fight?: StoredFight;
  metric: string;
  opacity: number;
}

/** From the host to the main window: the player pressed the global lock shortcut. */
export const LOCK_SHORTCUT_EVENT = "kezo://lock-shortcut";
