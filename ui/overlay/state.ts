import type { MetricId, StoredFight } from "../analysis/types.ts";
import { METRICS } from "../analysis/index.ts";

/** What the main window sends with "kezo://rezov". */
export interface RezovPayload {
  fight?: StoredFight;
  metric: string;
  opacity: number;
}

export const REZOV_EVENT = "kezo://rezov";
export const LOCK_EVENT = "kezo://lock";
export const DEFAULT_OPACITY = 0.82;

export interface OverlayState {
  lastPayload: RezovPayload;
  shownMetric: MetricId;
  lastPayloadMetric: string | null;
  locked: boolean;
}

export function createOverlayState(): OverlayState {
  return {
    lastPayload: { metric: "damage", opacity: DEFAULT_OPACITY },
    shownMetric: "damage",
    lastPayloadMetric: null,
    locked: false,
  };
}

function asMetric(id: string): MetricId {
  return METRICS.find((m) => m.id === id)?.id ?? "threat";
}

/**
 * Takes a new meter payload. The overlay follows the metric setting only when the setting itself
 * changes, so a metric picked on the overlay survives the steady stream of updates.
 */
export function applyRezov(state: OverlayState, payload: RezovPayload): void {
  state.lastPayload = payload;
  if (payload.metric !== state.lastPayloadMetric) {
    state.shownMetric = asMetric(payload.metric);
    state.lastPayloadMetric = payload.metric;
  }
}

/** The metric after the shown one, wrapping from the last back to the first. */
export function cycleMetric(state: OverlayState): void {
  const i = METRICS.findIndex((m) => m.id === state.shownMetric);
  state.shownMetric = METRICS[(i + 1) % METRICS.length]!.id;
}
