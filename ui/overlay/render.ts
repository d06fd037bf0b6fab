import type { StoredFight } from "../analysis/types.ts";
import { METRICS, escapeHtml, formatDuration, formatNumber } from "../analysis/index.ts";
import { DRAG_REGION_ATTRIBUTE } from "../shell/drag.ts";
import { patchHtml } from "../shared/patch.ts";
import { isOwnerRow, metricRows } from "../shared/selectors.ts";
import { OVERLAY_ROWS as MAX_ROWS } from "../shared/overlay_fight.ts";
import type { OverlayState } from "./state.ts";

/** The padlock shown while locked, drawn in the text colour. */
const LOCK_MARK =
  `<svg class="glyph" viewBox="0 0 16 16" width="13" height="13" aria-hidden="true" fill="none" ` +
  `stroke="currentColor" stroke-width="1.5" stroke-linejoin="round">` +
  `<rect x="3" y="7" width="10" height="7" rx="1.5"/><path d="M5.5 7V5a2.5 2.5 0 0 1 5 0v2"/></svg>`;

function rows(state: OverlayState, fight: StoredFight | undefined): string {
  if (!fight) return `<div class="ov-empty">Waiting for combat…</div>`;
  const metric = state.shownMetric;
  const entries = metricRows(fight, metric, MAX_ROWS).rows;
  if (entries.length === 0) return `<div class="ov-empty">No data yet</div>`;
  const top = entries[0]!.total;
  return entries
    .map((e, i) => {
      const me = isOwnerRow(e.row, fight.owner) ? " me" : "";
      const width = ((e.total / top) * 100).toFixed(1);
      return (
        `<div class="ov-row${me}"><span class="ov-fill m-${metric}" style="width:${width}%"></span>` +
        `<span class="ov-rank">${i + 1}</span><span class="ov-name">${escapeHtml(e.row.name)}</span>` +
        `<span class="ov-val">${formatNumber(e.rate)}</span></div>`
      );
    })
    .join("");
}

/** The overlay's frame: a draggable head with the metric switch, title and clock, then the rows. */
export function overlayMarkup(state: OverlayState): string {
  const fight = state.lastPayload.fight;
  const rate = METRICS.find((m) => m.id === state.shownMetric)?.rate ?? "";
  const title = fight ? escapeHtml(fight.name) : "Kezo Rezov";
  const time = fight ? formatDuration(fight.durationMs) : "";
  const dot = fight?.live ? `<span class="live-dot"></span>` : "";
  const drag = DRAG_REGION_ATTRIBUTE;
  return (
    `<div class="ov${state.locked ? " locked" : ""}">` +
    `<div class="ov-head" ${drag}>` +
    `<button class="ov-metric" title="Switch metric" ${drag}="false">${escapeHtml(rate)}</button>` +
    `<span class="ov-title" ${drag}>${title}</span>` +
    `<span class="ov-time" ${drag}="deep">${time}${dot}</span>` +
    (state.locked ? `<span class="ov-lock" aria-label="Locked">${LOCK_MARK}</span>` : "") +
    `</div>` +
    `<div class="ov-body">${rows(state, fight)}</div>` +
    `</div>`
  );
}

/** Renders the overlay into its root element and applies the background opacity. */
export function renderOverlay(root: HTMLElement, state: OverlayState): void {
  document.documentElement.style.setProperty("--ov-alpha", String(state.lastPayload.opacity));
  // Rows are updated in place, so a fill whose width changes animates to it.
  patchHtml(root, overlayMarkup(state));
}
