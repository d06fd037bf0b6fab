// The pulls of one encounter side by side: which listed fights belong together and which pull
// was the best. The core numbers the pulls of an encounter (same name, same area) within one log
// or live session and judges the best of them; this only gathers what it numbered.
import type { StoredFight } from "../analysis/types.ts";
import { bestPull } from "../analysis/index.ts";

export interface EncounterGroup {
  /** The listed fights of the encounter, in list order. */
  fights: StoredFight[];
  /** Index into `fights` of the best ended pull of a boss encounter; -1 when none is marked. */
  best: number;
}

// The core counts pulls per log (a history list holds many) and per name and area.
function encounterOf(fight: StoredFight): string | null {
  if (fight.pull === undefined) return null;
  return JSON.stringify([fight.source ?? "", fight.area ?? "", fight.name]);
}

/**
 * The list cut into encounters, in the order each first appears; fights without a pull number
 * (stored by older versions, or without enemies) stand alone.
 */
export function groupByEncounter(fights: readonly StoredFight[]): EncounterGroup[] {
  const groups: EncounterGroup[] = [];
  const byKey = new Map<string, EncounterGroup>();
  for (const fight of fights) {
    const key = encounterOf(fight);
    let group = key === null ? undefined : byKey.get(key);
    if (group === undefined) {
      group = { fights: [], best: -1 };
      groups.push(group);
      if (key !== null) byKey.set(key, group);
    }
    group.fights.push(fight);
  }
  for (const group of groups) {
    if (group.fights.length < 2 || !group.fights[0]!.isBoss) continue;
    // An open pull has no outcome yet and cannot be the best.
    const ended = group.fights.filter((f) => !f.live);
    const best = bestPull(ended);
    if (best >= 0) group.best = group.fights.indexOf(ended[best]!);
  }
  return groups;
}

// The lists are replaced, never changed in place, so what was found in one holds while it is
// shown; a long history is not walked again at every render.
const keysOf = new WeakMap<readonly StoredFight[], { keys: Set<string>; repeated: boolean }>();

function encounterKeys(fights: readonly StoredFight[]): { keys: Set<string>; repeated: boolean } {
  let found = keysOf.get(fights);
  if (found === undefined) {
    found = { keys: new Set(), repeated: false };
    for (const fight of fights) {
      const key = encounterOf(fight);
      if (key === null) continue;
      if (found.keys.has(key)) found.repeated = true;
      found.keys.add(key);
    }
    keysOf.set(fights, found);
  }
  return found;
}

/** Whether grouping would gather anything: some encounter of the list (and the open fight, if any) was pulled more than once. */
export function hasRepeatedPulls(fights: readonly StoredFight[], open: StoredFight | null = null): boolean {
  const found = encounterKeys(fights);
  if (found.repeated) return true;
  const key = open === null ? null : encounterOf(open);
  return key !== null && found.keys.has(key);
}
