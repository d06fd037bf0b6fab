// Values of the analysis core as the pages see them. Every record here is a
// plain object whose members follow the core's field order, so that
// JSON.stringify of one gives the same text as the core's own writer.
// Optional members are absent rather than undefined or null.

export type ActorKind = "player" | "companion" | "npc";

/** One parsed actor group of a log line. */
export interface ActorRef {
  key: string;
  name: string;
  kind: ActorKind;
  owner?: string;
  hp?: number;
  maxHp?: number;
}

/** The parsed inside of a line's value group. */
export interface HitValue {
  amount: number;
  crit: boolean;
  effective?: number;
  absorbed?: number;
  damageType?: string;
  mitigation?: string;
}

/** One parsed combat log line. */
export interface LogEvent {
  time: number;
  source?: ActorRef;
  target?: ActorRef;
  ability?: string;
  abilityId?: string;
  effectKind: string;
  effect: string;
  effectId?: string;
  effectDetail?: string;
  raw: string;
  value?: HitValue;
  threat?: number;
}

export interface AbilityStats {
  name: string;
  hits: number;
  crits: number;
  misses: number;
  total: number;
  max: number;
}

export interface TimelinePoint {
  damage: number;
  healing: number;
  taken: number;
  groupDamage: number;
}

export interface DeathRecord {
  at: number;
  name: string;
  killedBy?: string;
}

export interface SummaryRow {
  key: string;
  name: string;
  kind: "player" | "companion";
  damage: number;
  dps: number;
  healing: number;
  hps: number;
  overheal: number;
  taken: number;
  dtps: number;
  threat: number;
  tps: number;
  deaths: number;
  critRate: number;
}

export interface FightSummary {
  id: string;
  name: string;
  isBoss: boolean;
  area?: string;
  owner?: string;
  /** ms since 1970-01-01 00:00 UTC: the log's local midnight plus the fight's start. */
  startedAt: number;
  durationMs: number;
  rows: SummaryRow[];
  deaths: DeathRecord[];
  /** Boss fights: "kill" once the boss died in it, "wipe" when it ended without. Absent while open, and in fights stored by older versions. */
  outcome?: "kill" | "wipe";
  /** 1, 2, … over the fights of one encounter in one log or live session. */
  pull?: number;
  /**
   * The log gave no date (the demo, a file name without one): startedAt then lies on 1970-01-01
   * and only its time of day means anything. Absent on dated fights.
   */
  undated?: boolean;
}

/** One blow or heal that reached an actor in the seconds before its death. */
export interface RecapEntry {
  /** ms before the death */
  before: number;
  kind: "damage" | "heal";
  source?: string;
  ability: string;
  amount: number;
  effective?: number;
  crit: boolean;
  absorbed?: number;
  mitigation?: string;
  /** the actor's health after the event, where the log gives it */
  hp?: number;
}

/** One actor's per-second figures, each list as long as the fight's timeline (see actorTimeline). */
export interface ActorTimeline {
  damage: number[];
  healing: number[];
  taken: number[];
}

/**
 * How a stored fight keeps one actor's seconds: each series one text of whole numbers in base 36
 * separated by commas, a zero as nothing, trailing zeros left out ("a1,,2bz" is 361, 0, 3023);
 * a long run of zeros is "~" and its length ("~1jj,a1" is 1999 zeros, then 361; fights stored
 * before runs were written have none). Read them with actorTimeline.
 */
export interface StoredActorSeconds {
  damage: string;
  healing: string;
  taken: string;
}

export interface HealerDetail {
  key: string;
  raw: number;
  effective: number;
  overheal: number;
}

/** Absorbed damage and the shares (fractions of attacks) of the blows each mitigation turned aside. */
export interface TankDetail {
  key: string;
  absorbed: number;
  attacks: number;
  miss: number;
  dodge: number;
  parry: number;
  deflect: number;
  resist: number;
  shield: number;
}

export interface TargetDamage {
  name: string;
  damage: number;
  boss: boolean;
}

export interface ActorAbilities {
  damage: AbilityStats[];
  healing: AbilityStats[];
  taken: AbilityStats[];
}

/** A fight in the form that is rendered, sent to the overlay, kept and exported. */
export interface StoredFight extends FightSummary {
  abilities: Record<string, ActorAbilities>;
  timeline: TimelinePoint[];
  source?: string;
  live: boolean;
  // Detail added later: fights stored by older versions lack it, and lists left empty are absent.
  /** One list per death, in the order of deaths, oldest entry first. */
  recaps?: RecapEntry[][];
  /** By actor key; the owner's seconds are the timeline's points and are not held twice. */
  actorTimelines?: Record<string, StoredActorSeconds>;
  healers?: HealerDetail[];
  tanks?: TankDetail[];
  /** By actor key: the actor's largest targets, largest first. */
  targetDamage?: Record<string, TargetDamage[]>;
}

export type MetricId = "damage" | "healing" | "taken" | "threat";

export interface MetricInfo {
  id: MetricId;
  label: string;
  rate: string;
}

export interface MetricEntry {
  row: SummaryRow;
  total: number;
  rate: number;
}

/**
 * Result of rankMetric: the ranked actors without an object for each, so that ranking a crowd
 * costs numbers only and a view makes the entries it draws.
 */
export interface MetricRanking {
  /** How many actors are ranked. */
  readonly count: number;
  /** The sum of their totals. */
  readonly sum: number;
  /** The index into the summary's rows of the actor at this place (0 first). */
  rowIndex(place: number): number;
  /** The entry at this place; the same object each time it is asked for. */
  entry(place: number): MetricEntry;
  /** The place of the summary's row at this index; undefined when that row is not ranked. */
  placeOfRow(rowIndex: number): number | undefined;
}

/** Result of metricValues: the ranked entries and the sum of their totals. */
export interface MetricValues {
  rows: MetricEntry[];
  sum: number;
}

/**
 * The user's settings. Stored values are taken as they are (no type checks),
 * and members other than the four known ones are kept and written back.
 */
export interface Settings {
  overlayMetric: string;
  overlayOpacity: number;
  minFightSeconds: number;
  logDir?: string;
  [member: string]: unknown;
}

export interface DemoOptions {
  seconds?: number;
  seed?: number;
  bossName?: string;
  bossHp?: number;
  startClock?: string;
}

/** One element of the host's `list_logs` result. */
export interface LogFileInfo {
  path: string;
  name: string;
  size: number;
  modified: number;
}

/** The host's `read_from` result. */
export interface ReadChunk {
  text: string;
  offset: number;
  size: number;
}

/**
 * The same piece of a log as `read_from` hands out, still as the file's bytes: the core turns
 * them into text by read_from's rule, so the page need not decode them and encode them again.
 */
export interface ReadBytesChunk {
  bytes: Uint8Array;
  offset: number;
  size: number;
}

/**
 * The live fight: a handle that reads through to the session inside the
 * core, so its values change while the fight is open. Build a StoredFight
 * with toStored(fight, …) to render it. A fight that closes without any
 * actor is dropped by the session: its handle then reads ended true and
 * actorCount 0 and it never reaches onFightEnd.
 */
export interface Fight {
  readonly id: number;
  readonly start: number;
  readonly end: number;
  readonly lastActivity: number;
  readonly ended: boolean;
  readonly owner: string;
  readonly area: string | undefined;
  /** Number of actors (players and companions) in the fight so far. */
  readonly actorCount: number;
}

/** Callbacks of a CombatLogSession; each fires synchronously inside feed/flush/finish/closeIfIdle/closeOpenFight. */
export interface SessionEvents {
  onFightStart?: (fight: Fight) => void;
  onFightEnd?: (fight: Fight) => void;
  onArea?: (area: string) => void;
}

/** The shape of CombatLogSession (the class in ui/analysis/session.ts implements it). */
export interface CombatLogSessionApi {
  feed(text: string): void;
  /** feed() of a piece of a log file as read_from would cut it, given as the file's bytes. */
  feedBytes(bytes: Uint8Array): void;
  flush(): void;
  finish(): void;
  closeIfIdle(now: number): void;
  closeOpenFight(): void;
  readonly now: number;
  readonly owner: string | undefined;
  readonly area: string | undefined;
  readonly discipline: string | undefined;
  readonly current: Fight | undefined;
  readonly fights: Fight[];
  readonly linesRead: number;
  readonly linesSkipped: number;
  /** Releases the core's memory. The session must not be used afterwards; its Fight handles keep their last values and read ended true. */
  dispose(): void;
}
