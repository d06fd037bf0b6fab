import { escapeHtml, formatNumber } from "../../analysis/index.ts";

/** One KPI tile: a per-second rate with its total underneath. */
export function renderKpi(label: string, value: number, total: number, cls: string): string {
  return (
    `<div class="kpi ${cls}"><div class="kpi-label">${escapeHtml(label)}</div>` +
    `<div class="kpi-value">${formatNumber(value)}</div>` +
    `<div class="kpi-sub">${formatNumber(total)} total</div></div>`
  );
}
