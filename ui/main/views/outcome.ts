// How a boss fight's outcome and an encounter's pull number read wherever a fight is named.
import type { FightSummary } from "../../analysis/types.ts";

/** "Kill" or "Wipe" as a small badge; nothing for a fight without an outcome (open, not a boss, stored before outcomes). */
export function outcomeBadge(fight: Pick<FightSummary, "outcome">): string {
  if (fight.outcome === "kill") return `<span class="outcome kill">Kill</span>`;
  if (fight.outcome === "wipe") return `<span class="outcome wipe">Wipe</span>`;
  return "";
}

/** "Pull 3", or "" when the fight carries no pull number. */
export function pullText(fight: Pick<FightSummary, "pull">): string {
  return fight.pull !== undefined && fight.pull > 0 ? `Pull ${fight.pull}` : "";
}

/** The best pull's mark in the fight list. */
export const BEST_MARK = `<span class="best" title="Best pull">★ best</span>`;
