// The named and rated forms of a fight, the metric table and ranking, and whole-log parsing.
import { core, readDoubles, readOut, withUtf8 } from "./core.ts";
import { CombatLogSession, fightActorDetail, fightActorSeconds, fightJson } from "./session.ts";
import type {
  ActorAbilities,
  ActorTimeline,
  Fight,
  FightSummary,
  MetricEntry,
  MetricInfo,
  MetricRanking,
  MetricValues,
  StoredFight,
  TargetDamage,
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
  return JSON.parse(fightJson(fight, "summary", midnight, undefined)) as FightSummary;
}

/** The fight as it is rendered, kept and exported; live while the fight is open. */
export function toStored(fight: Fight, midnight?: number | null, source?: string | null): StoredFight {
  return JSON.parse(fightJson(fight, "stored", midnight, source)) as StoredFight;
}

// Shown fights whose actors' detail stays in their session, asked for actor by actor.
const detailSources = new WeakMap<StoredFight, Fight>();

/**
 * The fight as it is rendered, without each actor's abilities, seconds and targets: those stay in
 * the fight's session, which the result keeps alive, and actorDetail and actorTimeline ask it for
 * the actor shown. A crowd's per-actor detail is most of its stored form, and a page shows one
 * actor's at a time. For a fight that is kept in history or goes on live, use toStored.
 */
export function toShown(fight: Fight, midnight?: number | null, source?: string | null): StoredFight {
  const shown = JSON.parse(fightJson(fight, "shown", midnight, source)) as StoredFight;
  detailSources.set(shown, fight);
  return shown;
}

/** The members the core reads from a summary; the rest of a StoredFight need not cross over. */
export function summaryJson(summary: FightSummary): string {
  const { id, name, isBoss, area, owner, startedAt, durationMs, rows, deaths, outcome, pull, undated } = summary;
  return JSON.stringify({ id, name, isBoss, area, owner, startedAt, durationMs, rows, deaths, outcome, pull, undated });
}

/** One actor's lists beside the meter; either is undefined when the fight holds none for it. */
export interface ActorDetail {
  abilities: ActorAbilities | undefined;
  targets: TargetDamage[] | undefined;
}

// The last few actors asked for, per fight: a view is drawn many times while one actor is shown.
const DETAILS_KEPT = 8;
const askedDetails = new WeakMap<StoredFight, Map<string, ActorDetail>>();

function own<T>(record: Record<string, T> | undefined, key: string): T | undefined {
  return record !== undefined && Object.hasOwn(record, key) ? record[key] : undefined;
}

/**
 * One actor's abilities and largest targets (largest first): from the fight's own members, or,
 * for a fight from toShown, from its session. Lists are shared between callers: do not change them.
 */
export function actorDetail(fight: StoredFight, key: string): ActorDetail {
  const source = detailSources.get(fight);
  if (source === undefined) return { abilities: own(fight.abilities, key), targets: own(fight.targetDamage, key) };
  let kept = askedDetails.get(fight);
  if (kept === undefined) {
    kept = new Map();
    askedDetails.set(fight, kept);
  }
  let detail = kept.get(key);
  if (detail === undefined) {
    const json = fightActorDetail(source, key);
    const read = json === undefined ? undefined : (JSON.parse(json) as { abilities: ActorAbilities; targets: TargetDamage[] });
    // A stored fight leaves out an actor's empty list of targets.
    detail = { abilities: read?.abilities, targets: read !== undefined && read.targets.length > 0 ? read.targets : undefined };
    if (kept.size >= DETAILS_KEPT) kept.delete(kept.keys().next().value!);
    kept.set(key, detail);
  }
  return detail;
}

/**
 * A stored series (see StoredActorSeconds) as numbers, padded with zeros to at least n, the
 * fight's seconds, read by the core's reader of stored fights.
 */
function decodeSeries(text: unknown, n: number): number[] {
  let values: number[] = [];
  if (typeof text === "string" && text !== "") {
    values = withUtf8([text], ([p, len]) => {
      const at = core._kz_decode_series(p!, len!, n);
      const count = readDoubles(at, 1)[0]!;
      return Array.from(readDoubles(at + 8, count));
    });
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
  const stored = own(fight.actorTimelines, key);
  if (stored !== undefined) {
    return { damage: decodeSeries(stored.damage, n), healing: decodeSeries(stored.healing, n), taken: decodeSeries(stored.taken, n) };
  }
  // The owner's too: their seconds may differ from the timeline's points, which is why the stored
  // form then writes them.
  const source = detailSources.get(fight);
  const seconds = source === undefined ? undefined : fightActorSeconds(source, key);
  if (seconds !== undefined) {
    const { n: length, values } = seconds;
    return {
      damage: Array.from(values.subarray(0, length)),
      healing: Array.from(values.subarray(length, 2 * length)),
      taken: Array.from(values.subarray(2 * length, 3 * length)),
    };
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
// The ranked numbers of large row lists, by the list (a stored fight's rows never change).
const rankNumbers = new WeakMap<object, Float64Array>();
const KEEP_NUMBERS_FROM = 1000;

const NOTHING_RANKED: MetricRanking = Object.freeze({
  count: 0,
  sum: 0,
  rowIndex: () => -1,
  entry: (place: number): MetricEntry => {
    throw new RangeError(`no entry at ${place}`);
  },
  placeOfRow: () => undefined,
});

/**
 * Actors with a total above 0 for the metric, largest first, and the sum of those totals. Any id
 * other than damage, healing and taken ranks by threat. Each entry's row is the summary's own row
 * object. Only the rows' numbers cross into the core; a value that is not a finite number ranks
 * as nothing, and a summary without rows gives no rows.
 */
export function rankMetric(summary: FightSummary, metric: string): MetricRanking {
  const given: unknown = summary.rows;
  if (!Array.isArray(given) || given.length === 0) return NOTHING_RANKED;
  const source = given as Record<string, unknown>[];
  const rows = summary.rows;
  const bytes = source.length * RANKED_FIELDS.length * 8;
  if (bytes > rankTableBytes) {
    if (rankTable !== 0) core._free(rankTable);
    rankTableBytes = 0;
    rankTable = core._malloc(bytes);
    if (rankTable === 0) throw new RangeError("kezo core: out of memory");
    rankTableBytes = bytes;
  }
  const table = new Float64Array(core.HEAPU8.buffer, rankTable, source.length * RANKED_FIELDS.length);
  let numbers = rankNumbers.get(given);
  if (numbers === undefined) {
    numbers = new Float64Array(source.length * RANKED_FIELDS.length);
    let cell = 0;
    for (const row of source) {
      for (const field of RANKED_FIELDS) {
        const value = row?.[field];
        numbers[cell++] = typeof value === "number" ? value : NaN;
      }
    }
    // A crowd's rows are read once, not at each metric's ranking; small fights are read anew.
    if (source.length >= KEEP_NUMBERS_FROM) rankNumbers.set(given, numbers);
  }
  table.set(numbers);
  const ptr = withUtf8([metric], ([m, mLen]) => core._kz_rank_metric(rankTable, source.length, m!, mLen!));
  const [count, sum] = readDoubles(ptr, 2) as unknown as [number, number];
  const ranked = readDoubles(ptr + 16, 3 * count);
  const made = new Map<number, MetricEntry>();
  let places: Int32Array | null = null;
  return {
    count,
    sum,
    rowIndex: (place) => ranked[3 * place]!,
    entry(place) {
      let entry = made.get(place);
      if (entry === undefined) {
        if (!(place >= 0 && place < count)) throw new RangeError(`no entry at ${place}`);
        const at = 3 * place;
        entry = { row: rows[ranked[at]!]!, total: ranked[at + 1]!, rate: ranked[at + 2]! };
        made.set(place, entry);
      }
      return entry;
    },
    placeOfRow(rowIndex) {
      if (places === null) {
        places = new Int32Array(rows.length).fill(-1);
        for (let place = count - 1; place >= 0; place--) places[ranked[3 * place]!] = place;
      }
      const place = places[rowIndex];
      return place === undefined || place < 0 ? undefined : place;
    },
  };
}

/** rankMetric with every entry made. */
export function metricValues(summary: FightSummary, metric: string): MetricValues {
  const ranking = rankMetric(summary, metric);
  const rows: MetricEntry[] = [];
  for (let place = 0; place < ranking.count; place++) rows.push(ranking.entry(place));
  return { rows, sum: ranking.sum };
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
