// The fight list with the pulls of each encounter gathered under one heading.
import type { StoredFight } from "../../analysis/types.ts";
import type { ListView } from "../model.ts";
import { escapeHtml } from "../../analysis/index.ts";
import { groupByEncounter, hasRepeatedPulls } from "../../shared/pulls.ts";
import { renderFightButton } from "./fightButton.ts";

function outcomes(fights: readonly StoredFight[]): string {
  const kills = fights.filter((f) => f.outcome === "kill").length;
  const pulls = `${fights.length} pulls`;
  return kills > 0 ? `${pulls} · ${kills} kill${kills > 1 ? "s" : ""}` : pulls;
}

/** Entries of the list, one group per encounter pulled more than once. */
export function renderPullGroups(
  fights: readonly StoredFight[],
  isActive: (fight: StoredFight) => boolean,
  view: ListView,
): string {
  let out = "";
  for (const group of groupByEncounter(fights)) {
    if (group.fights.length === 1) {
      out += renderFightButton(group.fights[0]!, isActive(group.fights[0]!), view);
      continue;
    }
    const first = group.fights[0]!;
    const boss = first.isBoss ? `<span class="boss" title="Boss">◆</span> ` : "";
    const best = group.best >= 0 ? group.fights[group.best]!.pull : undefined;
    const bestText = best !== undefined ? ` · best: pull ${best}` : "";
    out +=
      `<div class="pull-group"><div class="pull-group-head">` +
      `<span class="fight-name">${boss}${escapeHtml(first.name)}</span>` +
      `<span class="fight-meta">${escapeHtml(outcomes(group.fights) + bestText)}</span></div>` +
      group.fights
        .map((f, i) => renderFightButton(f, isActive(f), view, { inGroup: true, best: i === group.best }))
        .join("") +
      `</div>`;
  }
  return out;
}

/** The switch between one entry per fight and one group per encounter; only where it would gather pulls. */
export function renderGroupToggle(fights: readonly StoredFight[], open: StoredFight | null, grouped: boolean): string {
  if (!grouped && !hasRepeatedPulls(fights, open)) return "";
  const text = grouped ? "List every fight" : "Group pulls by encounter";
  return `<button class="link group-toggle" data-act="group-pulls" aria-pressed="${grouped}">${text}</button>`;
}
