// The deaths of a fight and, for the picked one, its recap: what hit or healed the actor in the
// seconds before it died.
import type { DeathRecord, RecapEntry, StoredFight } from "../../analysis/types.ts";
import { escapeHtml, formatDuration, formatNumber } from "../../analysis/index.ts";
import { assumedViewport, rowWindow, windowedRows, type RowViewports } from "../../shared/virtual_rows.ts";

// Spacing of the deaths list's entries until the page has measured them.
const DEATH_STRIDE = 26;

function deathText(d: DeathRecord): string {
  const killer = d.killedBy !== undefined ? `<span class="muted"> — ${escapeHtml(d.killedBy)}</span>` : "";
  return `<b class="death-at">${formatDuration(d.at)}</b> ${escapeHtml(d.name)}${killer}`;
}

function seconds(ms: number): string {
  return `−${(ms / 1000).toFixed(1)} s`;
}

function entryRow(e: RecapEntry): string {
  const heal = e.kind === "heal";
  const sign = heal ? "+" : "−";
  const amount = `${sign}${formatNumber(e.amount)}`;
  const effective =
    heal && e.effective !== undefined && e.effective !== e.amount
      ? `<span class="muted"> (${formatNumber(e.effective)} effective)</span>`
      : "";
  const mitigation = e.mitigation !== undefined && e.mitigation !== "" ? ` <span class="tag">${escapeHtml(e.mitigation)}</span>` : "";
  const crit = e.crit ? `<span class="crit" title="Critical">crit</span>` : "";
  return (
    `<tr class="${heal ? "rc-heal" : "rc-dmg"}"><td>${seconds(e.before)}</td>` +
    `<td class="rc-source">${escapeHtml(e.source ?? "—")}</td>` +
    `<td class="rc-ability">${escapeHtml(e.ability)}${mitigation}</td>` +
    `<td class="rc-amount">${amount}${effective}</td>` +
    `<td>${heal ? "heal" : "damage"}</td>` +
    `<td>${crit}</td>` +
    `<td>${e.absorbed !== undefined && e.absorbed > 0 ? formatNumber(e.absorbed) : ""}</td>` +
    `<td>${e.hp !== undefined ? formatNumber(e.hp) : ""}</td></tr>`
  );
}

/** The recap of one death, in the order things happened: the killing blow comes last. */
export function renderRecap(fight: StoredFight, index: number): string {
  const death = fight.deaths[index];
  if (death === undefined) return "";
  const recap = fight.recaps?.[index];
  const head =
    `<div class="card-head"><h2>Death recap<span class="muted"> · ${escapeHtml(death.name)} at ${formatDuration(death.at)}` +
    `${death.killedBy !== undefined ? ` — ${escapeHtml(death.killedBy)}` : ""}</span></h2>` +
    `<button class="small" data-act="close-recap">Close</button></div>`;
  if (recap === undefined || recap.length === 0) {
    return `<div class="recap">${head}<p class="muted">Nothing reached ${escapeHtml(death.name)} in the last 10 seconds.</p></div>`;
  }
  const rows = recap.map(entryRow).join("");
  return (
    `<div class="recap">${head}<table class="abilities recap-table"><thead><tr><th>Before</th><th>Source</th>` +
    `<th>Ability</th><th>Amount</th><th>Kind</th><th>Crit</th><th>Absorbed</th><th>Health after</th></tr></thead>` +
    `<tbody>${rows}</tbody></table></div>`
  );
}

/**
 * The deaths list. Where the fight kept recaps each death is a button that opens its own;
 * a fight stored before recaps were kept lists its deaths as plain text.
 */
export function renderDeathsCard(
  fight: StoredFight,
  selectedDeath: number | null,
  rowViews?: RowViewports,
): string {
  const deaths = fight.deaths;
  if (deaths.length === 0) return "";
  // A day of fighting can hold thousands of deaths: only those in view are drawn.
  const shown = rowWindow(deaths.length, rowViews?.["deaths"] ?? assumedViewport(DEATH_STRIDE, 4));
  const recaps = fight.recaps;
  if (recaps === undefined) {
    const items = windowedRows(deaths.length, shown, (i) => `<li>${deathText(deaths[i]!)}</li>`, "li");
    return `<section class="card deaths-card"><h2>Deaths</h2><ul class="deaths">${items}</ul></section>`;
  }
  const items = windowedRows(
    deaths.length,
    shown,
    (i) => {
      const on = i === selectedDeath ? " on" : "";
      return `<li><button class="death-pick${on}" data-death="${i}" title="Show the last blows">${deathText(deaths[i]!)}</button></li>`;
    },
    "li",
  );
  const picked = selectedDeath !== null && selectedDeath < deaths.length ? renderRecap(fight, selectedDeath) : "";
  const hint = picked === "" ? `<span class="muted hint">Pick a death to see what led to it</span>` : "";
  return (
    `<section class="card deaths-card"><div class="card-head"><h2>Deaths</h2>${hint}</div>` +
    `<ul class="deaths picks">${items}</ul>${picked}</section>`
  );
}
