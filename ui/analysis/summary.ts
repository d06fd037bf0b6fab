// The named and rated forms of a fight, the metric table and ranking, and whole-log parsing.
import { core, readDoubles, readOut, withUtf8 } from "./core.ts";
import { CombatLogSession, fightJson } from "./session.ts";
import type {
  ActorTimeline,
  Fight,
  FightSummary,
  MetricEntry,
  MetricInfo,
  MetricValues,
  StoredFight,
} from "./types.ts";

/** The four meter metrics, in the order views show them and the overlay cycles through them. */
export const METRICS: readonly MetricInfo[] = Object.freeze(
  (JSON.parse(readOut(core._kz_metrics())!) as MetricInfo[]).map((m) => Object.freeze(m)),
);

/**
 * The fight's summary. midnight (ms since the epoch) is the local midnight of the log's date;
 * without it the fight is undated. The fight's session must not be disposed yet.
 */
export function summarize(fight: Fight, midnight?: number | null): FightSummary {
  return JSON.parse(fightJson(fight, false, midnight, undefined)) as FightSummary;
}

/** The fight as it is rendered, kept and exported; live while the fight is open. */
export function toStored(fight: Fight, midnight?: number | null, source?: string | null): StoredFight {
  return JSON.parse(fightJson(fight, true, midnight, source)) as StoredFight;
}

/** The members the core reads from a summary; the rest of a StoredFight need not cross over. */
export function summaryJson(summary: FightSummary): string {
  const { id, name, isBoss, area, owner, startedAt, durationMs, rows, deaths, outcome, pull, undated } = summary;
  return JSON.stringify({ id, name, isBoss, area, owner, startedAt, durationMs, rows, deaths, outcome, pull, undated });
}

/**
 * A stored series (see StoredActorSeconds) as numbers, padded with zeros to at least n, the
 * fight's seconds. An entry that is no base-36 number reads as 0; "~" and a base-36 length is that
 * many zeros, always followed by a value within the n seconds: a run that leaves no room for one
 * is where the series ends.
 */
function decodeSeries(text: unknown, n: number): number[] {
  const values: number[] = [];
  if (typeof text === "string" && text !== "") {
    for (const entry of text.split(",")) {
      if (entry.startsWith("~")) {
        const run = /^[0-9a-z]{1,11}$/.test(entry.slice(1)) ? parseInt(entry.slice(1), 36) : 1;
        if (run >= n - values.length) break;
        for (let i = 0; i < run; i++) values.push(0);
      } else {
        values.push(entry === "" ? 0 : parseInt(entry, 36) || 0);
      }
    }
  }
  while (values.length < n) values.push(0);
  return values;
}

/**
 * One actor's per-second damage, healing and taken, as long as the fight's timeline. The owner's
 * seconds are the timeline's own points (the stored form does not hold them twice); a fight
 * stored before per-actor seconds were kept has only the owner's. Undefined when there are none.
 */
export function actorTimeline(fight: StoredFight, key: string): ActorTimeline | undefined {
  const n = fight.timeline.length;
  const timelines = fight.actorTimelines;
  const stored = timelines !== undefined && Object.hasOwn(timelines, key) ? timelines[key] : undefined;
  if (stored !== undefined) {
    return { damage: decodeSeries(stored.damage, n), healing: decodeSeries(stored.healing, n), taken: decodeSeries(stored.taken, n) };
  }
  const owner = fight.rows.find((r) => r.kind === "player" && r.name === fight.owner);
  if (owner === undefined || owner.key !== key) return undefined;
  return {
    damage: fight.timeline.map((p) => p.damage),
    healing: fight.timeline.map((p) => p.healing),
    taken: fight.timeline.map((p) => p.taken),
  };
}

/**
 * The best of several pulls of one encounter: the shortest kill, else the longest wipe. The
 * index into the list, or -1 for an empty one.
 */
export function bestPull(pulls: readonly Pick<FightSummary, "outcome" | "durationMs">[]): number {
  if (pulls.length === 0) return -1;
  const numbers = new Float64Array(pulls.length * 2);
  pulls.forEach((p, i) => {
    numbers[2 * i] = p.outcome === "kill" ? 1 : 0;
    numbers[2 * i + 1] = p.durationMs;
  });
  const ptr = core._malloc(numbers.byteLength);
  try {
    core.HEAPU8.set(new Uint8Array(numbers.buffer), ptr);
    return core._kz_best_pull(ptr, pulls.length);
  } finally {
    core._free(ptr);
  }
}

// The numbers of a row the ranking reads, in the order kz_rank_metric takes them.
const RANKED_FIELDS = ["damage", "dps", "healing", "hps", "taken", "dtps", "threat", "tps"] as const;
let rankTable = 0;
let rankTableBytes = 0;

/**
 * Actors with a total above 0 for the metric, largest first, and the sum of those totals. Any id
 * other than damage, healing and taken ranks by threat. Each entry's row is the summary's own row
 * object. Only the rows' numbers cross into the core; a value that is not a finite number ranks
 * as nothing, and a summary without rows gives no rows.
 */
export function metricValues(summary: FightSummary, metric: string): MetricValues {
  const given: unknown = summary.rows;
  if (!Array.isArray(given) || given.length === 0) return { rows: [], sum: 0 };
  const source = given as Record<string, unknown>[];
  const bytes = source.length * RANKED_FIELDS.length * 8;
  if (bytes > rankTableBytes) {
    if (rankTable !== 0) core._free(rankTable);
    rankTableBytes = 0;
    rankTable = core._malloc(bytes);
    if (rankTable === 0) throw new RangeError("kezo core: out of memory");
    rankTableBytes = bytes;
  }
  const table = new Float64Array(core.HEAPU8.buffer, rankTable, source.length * RANKED_FIELDS.length);
  let cell = 0;
  for (const row of source) {
    for (const field of RANKED_FIELDS) {
      const value = row?.[field];
      table[cell++] = typeof value === "number" ? value : NaN;
    }
  }
  const ptr = withUtf8([metric], ([m, mLen]) => core._kz_rank_metric(rankTable, source.length, m!, mLen!));
  const [count, sum] = readDoubles(ptr, 2) as unknown as [number, number];
  const numbers = readDoubles(ptr, 2 + 3 * count);
  const rows: MetricEntry[] = [];
  for (let i = 0; i < count; i++) {
    const at = 2 + 3 * i;
    rows.push({ row: summary.rows[numbers[at]!]!, total: numbers[at + 1]!, rate: numbers[at + 2]! });
  }
  return { rows, sum };
}

/** Local midnight of the first YYYY-MM-DD in a log file's name, in ms since the epoch. */
export function logFileMidnight(fileName: string): number | undefined {
  const midnight = withUtf8([fileName], ([p, len]) => core._kz_log_file_midnight(p!, len!));
  return Number.isNaN(midnight) ? undefined : midnight;
}

export function isBossName(name: string): boolean {
  return withUtf8([name], ([p, len]) => core._kz_is_boss_name(p!, len!)) === 1;
}

/**
 * A finished session holding every kept fight of the text. Call dispose() on it once its fights
 * have been turned into StoredFights (a forgotten session is released when collected).
 */
export function parseLog(text: string): CombatLogSession {
  const session = new CombatLogSession();
  session.feed(text);
  session.finish();
  return session;
}
