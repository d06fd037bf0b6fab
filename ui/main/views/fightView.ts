import type { AbilityStats, MetricEntry, MetricId, MetricRanking, StoredFight, SummaryRow } from "../../analysis/types.ts";
import type { MainModel } from "../model.ts";
import { METRICS, actorDetail, escapeHtml, formatDuration, formatNumber } from "../../analysis/index.ts";
import { metricRanking, ownerRow, rowsByKey } from "../../shared/selectors.ts";
import { renderDeathsCard } from "./deathsCard.ts";
import { detailCardOrders, renderHealersCard, renderTanksCard, renderTargetsCard } from "./detailCards.ts";
import { assumedViewport, rowWindow, windowedRows, type RowViewports } from "../../shared/virtual_rows.ts";
import { COPY_GLYPH } from "./glyphs.ts";
import { renderKpi } from "./kpi.ts";
import { outcomeBadge, pullText } from "./outcome.ts";
import { renderTimelineCard } from "./timelineCard.ts";

const BAR_STAGGER_MS = 40;

/** What the fight view draws: the picks, the log owner and the render it follows. */
export type FightViewProps = Pick<MainModel, "selectedMetric" | "selectedActor" | "ownerName"> &
  Partial<Pick<MainModel, "selectedDeath" | "timelinePointer">> & {
  /** The fight and metric of the previous render ("id|metric"); bars animate when they change. */
  lastBarsKey: string;
  timelineWidth: number;
  /** Where the long lists were seen at the last paint; each draws only its rows in view. */
  rowViews?: RowViewports;
};

// Row spacing of the meter until the page has measured it.
const BAR_STRIDE = 39;

/** The row the KPI tiles describe. */
export const youRow = ownerRow;

/** Whose abilities the table shows: the user's pick while the fight knows that actor, else a sensible default. */
export function inspectedActor(
  fight: StoredFight,
  selectedActor: string | null,
  you: SummaryRow | null,
  ranking: MetricRanking,
): string | null {
  if (selectedActor !== null && (rowsByKey(fight).has(selectedActor) || Object.hasOwn(fight.abilities, selectedActor)))
    return selectedActor;
  if (you && ranking.placeOfRow(fight.rows.indexOf(you)) !== undefined) return you.key;
  if (ranking.count > 0) return ranking.entry(0).row.key;
  return you ? you.key : null;
}

/** Threat has no ability list of its own; its abilities are the damage ones. */
export function abilityMetric(metric: MetricId): "damage" | "healing" | "taken" {
  return metric === "threat" ? "damage" : metric;
}

function pct(part: number, whole: number, decimals: number): string {
  return `${((part / whole) * 100).toFixed(decimals)}%`;
}

function head(fight: StoredFight): string {
  const kind = fight.live
    ? `<span class="live-dot"></span>In combat`
    : fight.isBoss
      ? "Boss encounter"
      : "Encounter";
  const area = fight.area !== undefined ? ` · ${escapeHtml(fight.area)}` : "";
  const pull = pullText(fight);
  const pullPart = fight.isBoss && pull !== "" ? ` · ${pull}` : "";
  return (
    `<div class="fight-head"><div class="fight-title">` +
    `<div class="eyebrow">${kind}${area}${pullPart}${outcomeBadge(fight)}</div>` +
    `<h1>${escapeHtml(fight.name)}</h1></div>` +
    `<div class="clock">${formatDuration(fight.durationMs)}</div>` +
    `<div class="fight-actions">` +
    `<button data-act="copy" title="Copy a short summary for chat">${COPY_GLYPH} Copy summary</button>` +
    `<button data-act="csv">⤓ Export CSV</button></div></div>`
  );
}

function kpis(you: SummaryRow): string {
  const overheal = you.overheal !== 0 ? `${(you.overheal * 100).toFixed(0)}% overheal` : "";
  return (
    `<div class="kpis">` +
    renderKpi("Your DPS", you.dps, you.damage, "k-dmg") +
    renderKpi("Your HPS", you.hps, you.healing, "k-heal") +
    renderKpi("Your DTPS", you.dtps, you.taken, "k-taken") +
    renderKpi("Your TPS", you.tps, you.threat, "k-threat") +
    `<div class="kpi k-crit"><div class="kpi-label">Crit rate</div>` +
    `<div class="kpi-value">${(you.critRate * 100).toFixed(1)}%</div>` +
    `<div class="kpi-sub">${overheal}</div></div>` +
    `</div>`
  );
}

function bar(entry: MetricEntry, index: number, top: number, sum: number, inspected: string | null): string {
  const row = entry.row;
  const classes = ["bar"];
  if (row.key === inspected) classes.push("sel");
  classes.push(row.kind);
  const tag = row.kind === "companion" ? `<span class="tag">companion</span>` : "";
  const deaths =
    row.deaths > 0
      ? `<span class="dead" title="${row.deaths} death(s)">✕${row.deaths > 1 ? row.deaths : ""}</span>`
      : "";
  const share = sum > 0 ? ((entry.total / sum) * 100).toFixed(0) : "0";
  return (
    `<button class="${classes.join(" ")}" data-actor="${escapeHtml(row.key)}">` +
    `<span class="fill" style="width:${pct(entry.total, top, 1)};animation-delay:${index * BAR_STAGGER_MS}ms"></span>` +
    `<span class="rank">${index + 1}</span>` +
    `<span class="name"><span class="name-text">${escapeHtml(row.name)}</span>${tag}${deaths}</span>` +
    `<span class="rate">${formatNumber(entry.rate)}</span>` +
    `<span class="total">${formatNumber(entry.total)} · ${share}%</span></button>`
  );
}

function meter(state: FightViewProps, fight: StoredFight, ranking: MetricRanking, inspected: string | null): string {
  const metric = state.selectedMetric;
  const tabs = METRICS.map(
    (m) =>
      `<button class="tab t-${m.id}${m.id === metric ? " on" : ""}" data-metric="${m.id}">${escapeHtml(m.label)}</button>`,
  ).join("");
  const rate = METRICS.find((m) => m.id === metric)?.rate ?? "";
  const anim = state.lastBarsKey !== `${fight.id}|${metric}` ? " anim" : "";
  const count = ranking.count;
  const top = count > 0 ? ranking.entry(0).total : 1;
  const view = state.rowViews?.["bars"] ?? assumedViewport(BAR_STRIDE, 5);
  const bars =
    count > 0
      ? `<div class="bar-rows">` +
        windowedRows(count, rowWindow(count, view), (i) => bar(ranking.entry(i), i, top, ranking.sum, inspected)) +
        `</div>`
      : `<p class="muted">Nothing recorded for this metric.</p>`;
  return (
    `<section class="card rezov"><div class="card-head"><div class="tabs">${tabs}</div>` +
    `<span class="muted">${escapeHtml(rate)} · total · share</span></div>` +
    `<div class="bars m-${metric}${anim}">${bars}</div></section>`
  );
}

function abilityRow(a: AbilityStats, top: number, listTotal: number): string {
  const attempts = a.hits + a.misses;
  const avg = a.hits > 0 ? formatNumber(a.total / a.hits) : "–";
  const crit = a.hits > 0 ? pct(a.crits, a.hits, 0) : "–";
  const miss = attempts > 0 ? pct(a.misses, attempts, 0) : "–";
  return (
    `<tr><td class="ab-name"><span class="ab-bar" style="width:${pct(a.total, top, 1)}"></span>` +
    `<span class="ab-text">${escapeHtml(a.name)}</span></td>` +
    `<td>${formatNumber(a.total)}</td><td>${pct(a.total, listTotal, 1)}</td><td>${attempts}</td>` +
    `<td>${avg}</td><td>${formatNumber(a.max)}</td><td>${crit}</td><td>${miss}</td></tr>`
  );
}

function abilitiesCard(fight: StoredFight, metric: MetricId, inspected: string | null): string {
  const source = abilityMetric(metric);
  const list = (inspected !== null ? actorDetail(fight, inspected).abilities?.[source] : undefined) ?? [];
  // The core keeps only each list's top abilities in a stored fight; all of them are shown.
  const shown = list;
  const label = metric === "threat" ? "damage" : (METRICS.find((m) => m.id === metric)?.label ?? "").toLowerCase();
  const name = inspected !== null ? (rowsByKey(fight).get(inspected)?.name ?? "") : "";
  const sum = shown.reduce((s, a) => s + a.total, 0);
  const listTotal = sum === 0 ? 1 : sum;
  const top = shown.length > 0 ? shown[0]!.total : 1;
  const body =
    shown.length > 0
      ? shown.map((a) => abilityRow(a, top, listTotal)).join("")
      : `<tr><td colspan="8" class="muted">No abilities for this metric.</td></tr>`;
  return (
    `<section class="card abilities-card"><div class="card-head">` +
    `<h2>Abilities<span class="muted"> · ${escapeHtml(name)} · ${escapeHtml(label)}</span></h2>` +
    `<span class="muted hint">Click a bar above to inspect someone else</span></div>` +
    `<table class="abilities"><thead><tr><th>Ability</th><th>Total</th><th>Share</th><th>Hits</th>` +
    `<th>Avg</th><th>Max</th><th>Crit</th><th>Miss</th></tr></thead><tbody>${body}</tbody></table></section>`
  );
}

// A fight with this many actors has its tabs' readings prepared before they are clicked.
const PREPARED_FROM_ROWS = 2000;

/**
 * What a crowd's other tabs will need (each metric's ranking, the healers' and tanks' orders), as
 * steps to take one at a time while the page is idle, so that a click finds them ready; none for
 * a smaller fight, whose readings are quick.
 */
export function tabReadings(fight: StoredFight): (() => void)[] {
  if (fight.rows.length < PREPARED_FROM_ROWS) return [];
  const [healers, tanks] = detailCardOrders(fight);
  const rank = (metric: MetricId) => () => void metricRanking(fight, metric);
  return [rank("healing"), healers!, rank("taken"), tanks!, rank("threat"), rank("damage")];
}

/** The main area for one fight: head, KPI tiles, meter, timeline, abilities and deaths. */
export function renderFightView(state: FightViewProps, fight: StoredFight): string {
  const metric = state.selectedMetric;
  const you = youRow(fight, state.ownerName);
  const ranking = metricRanking(fight, metric);
  const inspected = inspectedActor(fight, state.selectedActor, you, ranking);
  return (
    `<main class="main">` +
    head(fight) +
    (you ? kpis(you) : "") +
    meter(state, fight, ranking, inspected) +
    renderTimelineCard(state, fight) +
    abilitiesCard(fight, metric, inspected) +
    (metric === "healing" ? renderHealersCard(fight, state.rowViews) : "") +
    (metric === "taken" ? renderTanksCard(fight, state.rowViews) : "") +
    (metric === "damage" || metric === "threat" ? renderTargetsCard(fight, inspected) : "") +
    renderDeathsCard(fight, state.selectedDeath ?? null, state.rowViews) +
    `</main>`
  );
}
