// Detail beside the meter: raw, effective and overheal per healer on the healing tab; absorbed
// damage and what turned blows aside per actor on the damage-taken tab; the inspected actor's
// damage per target.
import type { HealerDetail, MetricId, StoredFight, TankDetail, TargetDamage } from "../../analysis/types.ts";
import { actorDetail, escapeHtml, formatNumber } from "../../analysis/index.ts";
import { metricRanking, perFight, rowIndexByKey, rowsByKey, type RowsByKey } from "../../shared/selectors.ts";
import {
  assumedViewport,
  rowWindow,
  windowedRows,
  type RowViewport,
  type RowViewports,
} from "../../shared/virtual_rows.ts";

// Spacing of the healers' and the mitigation table's rows until the page has measured them.
const DETAIL_ROW_STRIDE = 33;

function pct(part: number, whole: number): string {
  return whole > 0 ? `${((part / whole) * 100).toFixed(1)}%` : "–";
}

function share(fraction: number): string {
  return fraction > 0 ? `${(fraction * 100).toFixed(1)}%` : "–";
}

function nameOf(fight: StoredFight, key: string): string {
  return rowsByKey(fight).get(key)?.name ?? key;
}

/** A table body of `count` rows of which only those in view are drawn. */
function windowedBody(className: string, count: number, view: RowViewport | undefined, row: (i: number) => string): string {
  const shown = rowWindow(count, view ?? assumedViewport(DETAIL_ROW_STRIDE, 0));
  return `<tbody class="${className}">${windowedRows(count, shown, row, "tr")}</tbody>`;
}

/** The entries in the meter's order for the metric; entries the meter does not list follow in their own order. */
function inMeterOrder<T extends { key: string }>(fight: StoredFight, metric: MetricId, entries: readonly T[]): T[] {
  // Places are numbers looked up once per entry: a crowd has tens of thousands of healers, and
  // the first click on their tab should not wait for them.
  const ranking = metricRanking(fight, metric);
  const index = rowIndexByKey(fight);
  const places = new Float64Array(entries.length);
  // Each place holds one entry, unless two entries share a key: then they are sorted.
  const slots = new Int32Array(ranking.count).fill(-1);
  let shared = false;
  entries.forEach((e, i) => {
    const row = index.get(e.key);
    const place = row === undefined ? undefined : ranking.placeOfRow(row);
    places[i] = place ?? Number.MAX_SAFE_INTEGER;
    if (place === undefined) return;
    if (slots[place] === -1) slots[place] = i;
    else shared = true;
  });
  if (shared) {
    const order = Array.from(entries.keys()).sort((a, b) => places[a]! - places[b]! || a - b);
    return order.map((i) => entries[i]!);
  }
  const ordered: T[] = [];
  for (const i of slots) if (i !== -1) ordered.push(entries[i]!);
  entries.forEach((e, i) => {
    if (places[i] === Number.MAX_SAFE_INTEGER) ordered.push(e);
  });
  return ordered;
}

function healerRow(rows: RowsByKey, h: HealerDetail): string {
  return (
    `<tr><td>${escapeHtml(rows.get(h.key)?.name ?? h.key)}</td><td>${formatNumber(h.raw)}</td>` +
    `<td>${formatNumber(h.effective)}</td><td>${formatNumber(h.overheal)}</td><td>${pct(h.overheal, h.raw)}</td></tr>`
  );
}

// Sorted once per fight: a crowd has thousands of healers and the card is drawn at every scroll.
const healersInOrder = perFight((fight) => inMeterOrder(fight, "healing", fight.healers ?? []));
const tanksInOrder = perFight((fight) => inMeterOrder(fight, "taken", fight.tanks ?? []));

/** The orders of the healers' and the tanks' cards, each a step to take before either is drawn. */
export const detailCardOrders = (fight: StoredFight): (() => void)[] => [
  () => void healersInOrder(fight),
  () => void tanksInOrder(fight),
];

export function renderHealersCard(fight: StoredFight, rowViews?: RowViewports): string {
  const healers = fight.healers;
  if (healers === undefined || healers.length === 0) return "";
  const ordered = healersInOrder(fight);
  const byKey = rowsByKey(fight);
  const body = windowedBody("healer-rows", ordered.length, rowViews?.["healers"], (i) => healerRow(byKey, ordered[i]!));
  return (
    `<section class="card healers-card"><div class="card-head"><h2>Healers<span class="muted"> · raw, effective and overheal</span></h2></div>` +
    `<table class="abilities detail"><thead><tr><th>Healer</th><th>Raw</th><th>Effective</th><th>Overheal</th>` +
    `<th>Overheal %</th></tr></thead>${body}</table></section>`
  );
}

function tankRow(rows: RowsByKey, t: TankDetail): string {
  const row = rows.get(t.key);
  const taken = row?.taken;
  return (
    `<tr><td>${escapeHtml(row?.name ?? t.key)}</td><td>${taken !== undefined ? formatNumber(taken) : "–"}</td>` +
    `<td>${formatNumber(t.absorbed)}</td><td>${t.attacks}</td>` +
    [t.miss, t.dodge, t.parry, t.deflect, t.resist, t.shield].map((f) => `<td>${share(f)}</td>`).join("") +
    `</tr>`
  );
}

export function renderTanksCard(fight: StoredFight, rowViews?: RowViewports): string {
  const tanks = fight.tanks;
  if (tanks === undefined || tanks.length === 0) return "";
  const ordered = tanksInOrder(fight);
  const byKey = rowsByKey(fight);
  const body = windowedBody("tank-rows", ordered.length, rowViews?.["tanks"], (i) => tankRow(byKey, ordered[i]!));
  return (
    `<section class="card tanks-card"><div class="card-head"><h2>Mitigation<span class="muted"> · absorbed, and the share of attacks turned aside</span></h2></div>` +
    `<table class="abilities detail"><thead><tr><th>Actor</th><th>Taken</th><th>Absorbed</th><th>Attacks</th>` +
    `<th>Miss</th><th>Dodge</th><th>Parry</th><th>Deflect</th><th>Resist</th><th>Shield</th></tr></thead>` +
    `${body}</table></section>`
  );
}

function targetRows(list: readonly TargetDamage[], top: number, total: number): string {
  return list
    .map(
      (t) =>
        `<tr><td class="ab-name"><span class="ab-bar" style="width:${((t.damage / top) * 100).toFixed(1)}%"></span>` +
        `<span class="ab-text">${escapeHtml(t.name)}</span></td><td>${formatNumber(t.damage)}</td><td>${pct(t.damage, total)}</td></tr>`,
    )
    .join("");
}

/** The inspected actor's damage per target, the boss apart from the adds. */
export function renderTargetsCard(fight: StoredFight, key: string | null): string {
  if (key === null) return "";
  const list = actorDetail(fight, key).targets;
  if (list === undefined || list.length === 0) return "";
  const total = list.reduce((s, t) => s + t.damage, 0);
  const top = list[0]!.damage > 0 ? list[0]!.damage : 1;
  const boss = list.filter((t) => t.boss);
  const adds = list.filter((t) => !t.boss);
  const part = (label: string, entries: readonly TargetDamage[]) =>
    entries.length === 0
      ? ""
      : `<tbody class="target-part"><tr class="part-head"><th colspan="3">${label} · ${formatNumber(entries.reduce((s, t) => s + t.damage, 0))}</th></tr>` +
        `${targetRows(entries, top, total)}</tbody>`;
  return (
    `<section class="card targets-card"><div class="card-head"><h2>Targets<span class="muted"> · ${escapeHtml(nameOf(fight, key))} · damage</span></h2></div>` +
    `<table class="abilities targets"><thead><tr><th>Target</th><th>Damage</th><th>Share</th></tr></thead>` +
    part("Boss", boss) +
    part("Adds", adds) +
    `</table></section>`
  );
}
