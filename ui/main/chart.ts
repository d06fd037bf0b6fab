import type { DeathRecord, TimelinePoint } from "../analysis/types.ts";
import { escapeHtml, formatNumber } from "../analysis/index.ts";

const PAD = 18;
const SMOOTHING = 5;
const HEADROOM = 1.1;

/** Trailing average; the first window − 1 outputs average only what has been seen so far. */
export function movingAverage(series: readonly number[], window = SMOOTHING): number[] {
  const out = new Array<number>(series.length);
  let sum = 0;
  for (let r = 0; r < series.length; r++) {
    sum += series[r]!;
    if (r >= window) sum -= series[r - window]!;
    out[r] = sum / Math.min(r + 1, window);
  }
  return out;
}

/** SVG path data of one series spread over the inner width; empty below two points. */
export function linePath(
  values: readonly number[],
  max: number,
  width: number,
  height: number,
  pad: number,
): string {
  const n = values.length;
  if (n < 2) return "";
  const step = (width - 2 * pad) / (n - 1);
  const span = height - 2 * pad;
  let d = "";
  for (let i = 0; i < n; i++) {
    const x = pad + i * step;
    const y = height - pad - (values[i]! / max) * span;
    d += (i === 0 ? "M" : "L") + x.toFixed(1) + "," + y.toFixed(1);
  }
  return d;
}

function tickInterval(points: number): number {
  if (points > 600) return 120;
  if (points > 240) return 60;
  return 30;
}

function clockLabel(seconds: number): string {
  const s = seconds % 60;
  return `${Math.floor(seconds / 60)}:${s < 10 ? "0" : ""}${s}`;
}

function largest(series: readonly number[][]): number {
  let max = 1;
  for (const values of series) for (const v of values) if (v > max) max = v;
  return max;
}

/** The owner's damage, healing and taken per second (5 s smoothed) with friendly deaths marked. */
export function timelineSvg(
  timeline: readonly TimelinePoint[],
  deaths: readonly DeathRecord[],
  width = 900,
  height = 200,
): string {
  const n = timeline.length;
  if (n < 2) {
    return `<div class="empty-chart">Timeline appears once the fight runs for a couple of seconds.</div>`;
  }
  const damage = movingAverage(timeline.map((p) => p.damage));
  const healing = movingAverage(timeline.map((p) => p.healing));
  const taken = movingAverage(timeline.map((p) => p.taken));
  const max = largest([damage, healing, taken]) * HEADROOM;
  const step = (width - 2 * PAD) / (n - 1);
  const bottom = height - PAD;
  const right = width - PAD;

  // Grid lines go under the curves, their labels over them (each with a halo), so a curve
  // never hides a label.
  let grid = "";
  let labels = "";
  for (const fraction of [0.25, 0.5, 0.75]) {
    const y = height - PAD - fraction * (height - 2 * PAD);
    grid += `<line class="grid" x1="${PAD}" y1="${y}" x2="${right}" y2="${y}"/>`;
    labels += `<text class="axis" x="22" y="${y - 4}">${formatNumber(max * fraction)}/s</text>`;
  }
  const interval = tickInterval(n);
  for (let d = interval; d < n; d += interval) {
    const x = PAD + d * step;
    grid += `<line class="grid" x1="${x}" y1="${PAD}" x2="${x}" y2="${bottom}"/>`;
    labels += `<text class="axis" x="${x + 3}" y="${height - 4}">${clockLabel(d)}</text>`;
  }

  const dmgPath = linePath(damage, max, width, height, PAD);
  const healPath = linePath(healing, max, width, height, PAD);
  const takenPath = linePath(taken, max, width, height, PAD);
  const baseline = `L${right.toFixed(1)},${bottom}L${PAD},${bottom}Z`;

  let markers = "";
  for (const death of deaths) {
    const x = PAD + (death.at / 1000) * step;
    const killer = death.killedBy !== undefined ? ` — ${escapeHtml(death.killedBy)}` : "";
    markers +=
      `<g class="death"><line x1="${x}" y1="${PAD}" x2="${x}" y2="${bottom}"/>` +
      `<circle cx="${x}" cy="24" r="5"/>` +
      `<title>${escapeHtml(death.name)} died${killer}</title></g>`;
  }

  return (
    `<svg class="timeline-svg" viewBox="0 0 ${width} ${height}" role="img" aria-label="Per-second timeline">` +
    `<defs>` +
    `<linearGradient id="gd" x1="0" y1="0" x2="0" y2="1">` +
    `<stop offset="0" stop-color="#ffb547" stop-opacity=".55"/>` +
    `<stop offset="1" stop-color="#ff7a1a" stop-opacity="0"/></linearGradient>` +
    `<linearGradient id="gh" x1="0" y1="0" x2="0" y2="1">` +
    `<stop offset="0" stop-color="#3dffb0" stop-opacity=".35"/>` +
    `<stop offset="1" stop-color="#3dffb0" stop-opacity="0"/></linearGradient>` +
    `</defs>` +
    grid +
    `<path class="area dmg" d="${dmgPath}${baseline}" fill="url(#gd)"/>` +
    `<path class="area heal" d="${healPath}${baseline}" fill="url(#gh)"/>` +
    `<path class="ln dmg" d="${dmgPath}"/>` +
    `<path class="ln heal" d="${healPath}"/>` +
    `<path class="ln taken" d="${takenPath}"/>` +
    labels +
    markers +
    `</svg>`
  );
}
