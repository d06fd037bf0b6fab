import type { StoredFight } from "../analysis/types.ts";
import { METRICS, escapeHtml, formatDuration, formatNumber, metricValues } from "../analysis/index.ts";
import { DRAG_REGION_ATTRIBUTE } from "../shell/drag.ts";
import type { OverlayState } from "./state.ts";

const MAX_ROWS = 8;

function rows(state: OverlayState, fight: StoredFight | undefined): string {
  if (!fight) return `<div class="ov-empty">Waiting for combat…</div>`;
  const metric = state.shownMetric;
  const entries = metricValues(fight, metric).rows.slice(0, MAX_ROWS);
  if (entries.length === 0) return `<div class="ov-empty">No data yet</div>`;
  const top = entries[0]!.total;
  return entries
    .map((e, i) => {
      const me = e.row.name === fight.owner ? " me" : "";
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
    `</div>` +
    `<div class="ov-body">${rows(state, fight)}</div>` +
    `</div>`
  );
}

/**
 * Brings `cur` in line with `next`, reusing the nodes that stay, so that a row whose fill
 * changes width keeps its element and the width change animates.
 */
function morph(cur: Node, next: Node): void {
  if (cur.nodeType !== next.nodeType || cur.nodeName !== next.nodeName) {
    cur.parentNode?.replaceChild(next, cur);
    return;
  }
  if (!(cur instanceof Element) || !(next instanceof Element)) {
    if (cur.nodeValue !== next.nodeValue) cur.nodeValue = next.nodeValue;
    return;
  }
  for (const attr of Array.from(cur.attributes)) {
    if (!next.hasAttribute(attr.name)) cur.removeAttribute(attr.name);
  }
  for (const attr of Array.from(next.attributes)) {
    if (cur.getAttribute(attr.name) !== attr.value) cur.setAttribute(attr.name, attr.value);
  }
  const have = Array.from(cur.childNodes);
  const want = Array.from(next.childNodes);
  const shared = Math.min(have.length, want.length);
  for (let i = 0; i < shared; i++) morph(have[i]!, want[i]!);
  for (let i = shared; i < have.length; i++) have[i]!.remove();
  for (let i = shared; i < want.length; i++) cur.appendChild(want[i]!);
}

/** Renders the overlay into its root element and applies the background opacity. */
export function renderOverlay(root: HTMLElement, state: OverlayState): void {
  document.documentElement.style.setProperty("--ov-alpha", String(state.lastPayload.opacity));
  const template = document.createElement("template");
  template.innerHTML = overlayMarkup(state);
  const next = template.content.firstElementChild;
  const cur = root.firstElementChild;
  if (cur && next && root.childElementCount === 1) morph(cur, next);
  else root.replaceChildren(template.content);
}
