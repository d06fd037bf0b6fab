// Pure readings of fights and of the main window's lists that both pages draw from, so a rule
// such as "which row is the owner's" is decided in one place.
import type { MetricEntry, MetricRanking, MetricValues, StoredFight, SummaryRow } from "../analysis/types.ts";
import { rankMetric } from "../analysis/index.ts";

/** The owner's row is the player row carrying the owner's name; a companion never is. */
export function isOwnerRow(row: SummaryRow, owner: string | null | undefined): boolean {
  return owner !== null && owner !== undefined && row.name === owner && row.kind === "player";
}

/**
 * The row that stands for "you": the fight owner's (or, when the fight names none, the log
 * owner's) player row, else the top row; null without rows.
 */
export function ownerRow(fight: StoredFight, logOwner: string | null = null): SummaryRow | null {
  const owner = fight.owner ?? logOwner;
  return fight.rows.find((r) => isOwnerRow(r, owner)) ?? fight.rows[0] ?? null;
}

/**
 * A reading of a fight computed once per fight object. A stored fight never changes once read
 * (a live fight is read into a new object each time), so a tab click or a scroll through a crowd
 * of thousands ranks its rows once, not at every render.
 */
export function perFight<T>(compute: (fight: StoredFight) => T): (fight: StoredFight) => T {
  const kept = new WeakMap<StoredFight, T>();
  return (fight) => {
    if (kept.has(fight)) return kept.get(fight)!;
    const value = compute(fight);
    kept.set(fight, value);
    return value;
  };
}

// A fight's rankings by metric id.
const rankings = perFight(() => new Map<string, MetricRanking>());

/**
 * The fight's actors ranked for one metric, shared between callers: a crowd is ranked once per
 * metric, and only the entries asked for are made.
 */
export function metricRanking(fight: StoredFight, metric: string): MetricRanking {
  const byMetric = rankings(fight);
  let found = byMetric.get(metric);
  if (found === undefined) {
    found = rankMetric(fight, metric);
    byMetric.set(metric, found);
  }
  return found;
}

/** The fight's actors ranked for one metric, at most `limit` of them when a limit is given. */
export function metricRows(fight: StoredFight, metric: string, limit?: number): MetricValues {
  const ranking = metricRanking(fight, metric);
  const count = limit === undefined ? ranking.count : Math.min(limit, ranking.count);
  const rows: MetricEntry[] = [];
  for (let place = 0; place < count; place++) rows.push(ranking.entry(place));
  return { rows, sum: ranking.sum };
}

/** Where each key's row (the first of a key) stands in the fight's rows. */
export const rowIndexByKey = perFight((fight): ReadonlyMap<string, number> => {
  const map = new Map<string, number>();
  fight.rows.forEach((row, i) => {
    if (!map.has(row.key)) map.set(row.key, i);
  });
  return map;
});

/** A fight's rows looked up by key. */
export interface RowsByKey {
  get(key: string): SummaryRow | undefined;
  has(key: string): boolean;
}

/** The fight's rows by key (the first row of a key), for views that name thousands of actors. */
export const rowsByKey = perFight((fight): RowsByKey => {
  const index = rowIndexByKey(fight);
  return {
    get: (key) => {
      const i = index.get(key);
      return i === undefined ? undefined : fight.rows[i];
    },
    has: (key) => index.has(key),
  };
});

/** The text a failure shows: the host's message string, an Error's message, else its string form. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The lists a fight can be picked from and the pick. */
export interface FightLists {
  view: "session" | "history";
  selectedFightId: string | null;
  sessionFights: readonly StoredFight[];
  history: readonly StoredFight[];
}

/**
 * The fight the main window shows: the live fight while nothing else is picked, else the pick
 * looked up in the open list, the session, then history; failing that the live fight or the
 * newest of the session.
 */
export function shownFight(lists: FightLists, live: StoredFight | null): StoredFight | null {
  const id = lists.selectedFightId;
  if (live && (id === null || id === live.id)) return live;
  const byId = (list: readonly StoredFight[]) => (id === null ? undefined : list.find((f) => f.id === id));
  const current = lists.view === "history" ? lists.history : lists.sessionFights;
  return byId(current) ?? byId(lists.sessionFights) ?? byId(lists.history) ?? live ?? lists.sessionFights[0] ?? null;
}

/** The fight the overlay shows: the live one, else the newest of the session. */
export function overlayFight(sessionFights: readonly StoredFight[], live: StoredFight | null): StoredFight | null {
  return live ?? sessionFights[0] ?? null;
}
