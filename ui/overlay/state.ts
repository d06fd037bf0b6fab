import type { MetricId } from "../analysis/types.ts";
import { METRICS, defaultSettings } from "../analysis/index.ts";
import type { RezovPayload } from "../shared/events.ts";

/** The background opacity until the main window sends its setting. */
export const DEFAULT_OPACITY = defaultSettings().overlayOpacity;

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

/** The metric the overlay showed when it was last left, and the setting it was picked under. */
export function restoreView(state: OverlayState, view: { metric: string; settingMetric: string | null }): void {
  const metric = METRICS.find((m) => m.id === view.metric)?.id;
  if (!metric) return;
  state.shownMetric = metric;
  state.lastPayloadMetric = view.settingMetric;
}

/** The metric after the shown one, wrapping from the last back to the first. */
export function cycleMetric(state: OverlayState): void {
  const i = METRICS.findIndex((m) => m.id === state.shownMetric);
  state.shownMetric = METRICS[(i + 1) % METRICS.length]!.id;
}
