// The main window's fight lists are newest first and hold each fight once.
import type { StoredFight } from "../analysis/types.ts";

/**
 * `list` with the fights of `added` (in the order they ended) put first, newest first; an
 * older entry with the same id, in either list, gives way to the newer one. Linear in both
 * lists, so a log of tens of thousands of fights can be listed a piece at a time.
 */
export function withNewest(list: readonly StoredFight[], added: readonly StoredFight[]): StoredFight[] {
  if (added.length === 0) return list.slice();
  const seen = new Set<string>();
  const out: StoredFight[] = [];
  for (let i = added.length - 1; i >= 0; i--) {
    const fight = added[i]!;
    if (seen.has(fight.id)) continue;
    seen.add(fight.id);
    out.push(fight);
  }
  for (const fight of list) if (!seen.has(fight.id)) out.push(fight);
  return out;
}
