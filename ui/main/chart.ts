import type { DeathRecord, TimelinePoint } from "../analysis/types.ts";
import { escapeHtml, formatNumber } from "../analysis/index.ts";
import { minMaxPoints, type ChartPoint } from "./chart_points.ts";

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

/** Path data of points kept from a series of n, placed as linePath places every point. */
export function pointsPath(
  points: readonly ChartPoint[],
  n: number,
  max: number,
  width: number,
  height: number,
  pad: number,
): string {
  if (n < 2 || points.length < 2) return "";
  const step = (width - 2 * pad) / (n - 1);
  const span = height - 2 * pad;
  let d = "";
  for (let k = 0; k < points.length; k++) {
    const p = points[k]!;
    const x = pad + p.index * step;
    const y = height - pad - (p.value / max) * span;
    d += (k === 0 ? "M" : "L") + x.toFixed(1) + "," + y.toFixed(1);
  }
  return d;
}

// Steps of the time grid for fights of more than an hour, so that about a dozen lines are drawn.
const LONG_TICKS = [300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];
const MOST_LONG_TICKS = 15;

function tickInterval(points: number): number {
  if (points > 3600) {
    const step = LONG_TICKS.find((s) => points / s <= MOST_LONG_TICKS);
    return step ?? 86400 * Math.ceil(points / 86400 / MOST_LONG_TICKS);
  }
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

/** The nearest second to a horizontal position on a chart of `points` seconds; null outside the chart. */
export function secondAtX(x: number, points: number, width: number): number | null {
  if (points < 2 || !Number.isFinite(x) || x < 0 || x > width) return null;
  const step = (width - 2 * PAD) / (points - 1);
  return Math.min(points - 1, Math.max(0, Math.round((x - PAD) / step)));
}

/** What the chart draws besides the series: the second under the pointer and the pickable deaths. */
export interface ChartExtras {
  /** The second under the pointer: a cursor line and a dot on each curve. */
  pointer?: number | null;
  /** Deaths that can be picked (those with a recap), as indices into the deaths list. */
  pickable?: readonly number[];
  /** The picked death, drawn brighter. */
  picked?: number | null;
}

/**
 * The death markers to draw: one per death, or, when there are more deaths than a quarter of the
 * pixels, one per pixel column holding any, naming the first and counting the rest.
 */
function deathMarks(
  deaths: readonly DeathRecord[],
  step: number,
  pixels: number,
): { first: DeathRecord; count: number }[] {
  if (deaths.length <= pixels / 4) return deaths.map((first) => ({ first, count: 1 }));
  const columns = new Map<number, { first: DeathRecord; count: number }>();
  for (const death of deaths) {
    const column = Math.round((death.at / 1000) * step);
    const group = columns.get(column);
    if (group) group.count++;
    else columns.set(column, { first: death, count: 1 });
  }
  return [...columns.values()];
}

/**
 * One actor's damage, healing and taken per second (5 s smoothed) with friendly deaths marked.
 * Damage and healing share the left scale; damage taken has its own on the right, so a tank's
 * intake never flattens their output.
 */
export function timelineSvg(
  timeline: readonly TimelinePoint[],
  deaths: readonly DeathRecord[],
  width = 900,
  height = 200,
  extras: ChartExtras = {},
): string {
  // A fight of days takes tens of milliseconds to draw; a tab click or a scroll that leaves the
  // chart as it was reuses the last drawing.
  const key = [
    timeline,
    deaths,
    width,
    height,
    extras.pointer ?? null,
    extras.picked ?? null,
    (extras.pickable ?? []).join(","),
  ];
  if (lastDrawing && key.every((k, i) => Object.is(k, lastDrawing!.key[i]))) return lastDrawing.svg;
  const svg = drawTimeline(timeline, deaths, width, height, extras);
  lastDrawing = { key, svg };
  return svg;
}

let lastDrawing: { key: unknown[]; svg: string } | null = null;

function drawTimeline(
  timeline: readonly TimelinePoint[],
  deaths: readonly DeathRecord[],
  width: number,
  height: number,
  extras: ChartExtras,
): string {
  const n = timeline.length;
  if (n < 2) {
    return `<div class="empty-chart">Timeline appears once the fight runs for a couple of seconds.</div>`;
  }
  const damage = movingAverage(timeline.map((p) => p.damage));
  const healing = movingAverage(timeline.map((p) => p.healing));
  const taken = movingAverage(timeline.map((p) => p.taken));
  const max = largest([damage, healing]) * HEADROOM;
  const takenMax = largest([taken]) * HEADROOM;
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
    labels += `<text class="axis taken-axis" x="${width - 22}" y="${y - 4}">${formatNumber(takenMax * fraction)}/s</text>`;
  }
  const interval = tickInterval(n);
  for (let d = interval; d < n; d += interval) {
    const x = PAD + d * step;
    grid += `<line class="grid" x1="${x}" y1="${PAD}" x2="${x}" y2="${bottom}"/>`;
    labels += `<text class="axis" x="${x + 3}" y="${height - 4}">${clockLabel(d)}</text>`;
  }

  // More than two seconds to a pixel: each pixel draws its lowest and highest value only.
  const pixels = Math.max(1, Math.ceil(width - 2 * PAD));
  const path = (values: number[], scale: number) =>
    n > 2 * pixels
      ? pointsPath(minMaxPoints(values, pixels), n, scale, width, height, PAD)
      : linePath(values, scale, width, height, PAD);
  const dmgPath = path(damage, max);
  const healPath = path(healing, max);
  const takenPath = path(taken, takenMax);
  const baseline = `L${right.toFixed(1)},${bottom}L${PAD},${bottom}Z`;

  let markers = "";
  for (const group of deathMarks(deaths, step, pixels)) {
    const death = group.first;
    const x = PAD + (death.at / 1000) * step;
    const killer = death.killedBy !== undefined ? ` — ${escapeHtml(death.killedBy)}` : "";
    const more = group.count > 1 ? ` (and ${group.count - 1} more)` : "";
    markers +=
      `<g class="death"><line x1="${x}" y1="${PAD}" x2="${x}" y2="${bottom}"/>` +
      `<circle cx="${x}" cy="24" r="5"/>` +
      `<title>${escapeHtml(death.name)} died${killer}${more}</title></g>`;
  }
  // A strip wider than the marker's line, so a death is easy to hit with the pointer; a crowd's
  // deaths get one strip a pixel column.
  const pickable = extras.pickable ?? [];
  const struck = pickable.length > pixels / 4 ? new Set<number>() : null;
  for (const index of pickable) {
    const death = deaths[index];
    if (death === undefined) continue;
    const x = PAD + (death.at / 1000) * step;
    if (struck) {
      const column = Math.round(x);
      if (struck.has(column)) continue;
      struck.add(column);
    }
    const on = extras.picked === index ? " on" : "";
    markers +=
      `<rect class="death-hit${on}" data-death="${index}" x="${(x - 6).toFixed(1)}" y="${PAD}" width="12" height="${bottom - PAD}">` +
      `<title>${escapeHtml(death.name)}: show the last blows</title></rect>`;
  }
  const pointer = extras.pointer;
  let cursor = "";
  if (pointer !== undefined && pointer !== null && pointer >= 0 && pointer < n) {
    const x = (PAD + pointer * step).toFixed(1);
    const dot = (cls: string, value: number, scale: number) =>
      `<circle class="dot ${cls}" cx="${x}" cy="${(bottom - (value / scale) * (height - 2 * PAD)).toFixed(1)}" r="3.5"/>`;
    cursor =
      `<g class="cursor"><line x1="${x}" y1="${PAD}" x2="${x}" y2="${bottom}"/>` +
      dot("dmg", damage[pointer]!, max) +
      dot("heal", healing[pointer]!, max) +
      dot("taken", taken[pointer]!, takenMax) +
      `</g>`;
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
    cursor +
    `</svg>`
  );
}

/** The curves' values at one second: each the same trailing 5 s average the lines draw. */
export function valuesAt(timeline: readonly TimelinePoint[], second: number): { damage: number; healing: number; taken: number } {
  const from = Math.max(0, second - SMOOTHING + 1);
  const to = Math.min(second, timeline.length - 1);
  const out = { damage: 0, healing: 0, taken: 0 };
  if (to < from) return out;
  for (let i = from; i <= to; i++) {
    const p = timeline[i]!;
    out.damage += p.damage;
    out.healing += p.healing;
    out.taken += p.taken;
  }
  const count = to - from + 1;
  return { damage: out.damage / count, healing: out.healing / count, taken: out.taken / count };
}

/** Where a second lies across the chart, as a fraction of its width (for markup laid over it). */
export function xFraction(second: number, points: number, width: number): number {
  if (points < 2 || width <= 0) return 0;
  return (PAD + second * ((width - 2 * PAD) / (points - 1))) / width;
}
