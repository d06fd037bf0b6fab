// CombatLogSession over the core's session, and the live Fight as a handle into it.
//
// Callbacks. The core raises onFightStart, onFightEnd and onArea synchronously from inside
// feed, flush, finish, closeIfIdle and closeOpenFight, in its own order, while the session's
// fields already show the state the callback reports (a fight that has just ended is no longer
// current). A session with callbacks hands its text to the core in whole pieces. When a
// callback throws, the core is asked to stop after the line it is handling (later callbacks of
// that line are still called); the lines that follow stay buffered and are handled by the
// next feed (or flush/finish), and the first error is rethrown to the caller of the operation.
//
// Callbacks may read the session and its fights, and call toStored/summarize; they must not
// feed, flush, finish or close it (that throws). dispose() from inside a callback is deferred to
// the end of the operation.
import { core, forEachUtf8Piece, piecedText, readDoubles, readOut, setSessionEventSink, withUtf8 } from "./core.ts";
import type { CombatLogSessionApi, Fight, SessionEvents } from "./types.ts";

interface FightSnapshot {
  start: number;
  end: number;
  lastActivity: number;
  ended: boolean;
  actorCount: number;
}

/**
 * What the core writes of a fight: its summary, its whole stored form, or the stored form without
 * each actor's abilities, seconds and targets, which are then asked for actor by actor.
 */
export type FightForm = "summary" | "stored" | "shown";

const EVENT_FIGHT_START = 1;
const EVENT_FIGHT_END = 2;
const EVENT_AREA = 3;

// Sessions with callbacks, by id, for the core's event sink. Weak, so that a dropped session can
// still be collected (and released by the registry below).
const sessionsById = new Map<number, WeakRef<CombatLogSession>>();
let nextSessionId = 1;

const releaseOnCollect = new FinalizationRegistry<{ ptr: number; id: number }>(({ ptr, id }) => {
  sessionsById.delete(id);
  core._kz_session_free(ptr);
});

setSessionEventSink((sessionId, kind, fightId, text) => {
  const session = sessionsById.get(sessionId)?.deref();
  return session ? session._dispatch(kind, fightId, text) : 0;
});

function optionalNumber(value: number | null | undefined): [number, number] {
  return value === undefined || value === null || !Number.isFinite(value) ? [0, 0] : [1, value];
}

/** The live fight: reads through to the session in the core while the session lives. */
class FightHandle implements Fight {
  readonly id: number;
  readonly #session: CombatLogSession;
  #last: FightSnapshot;
  #owner: string | undefined;
  #area: string | undefined;
  #textsRead = false;

  constructor(session: CombatLogSession, id: number) {
    this.#session = session;
    this.id = id;
    this.#last = { start: 0, end: 0, lastActivity: 0, ended: false, actorCount: 0 };
    this.#snapshot();
  }

  /** Keeps the last values from the core for when the session is gone; the fight can no longer go on. */
  _detach(): void {
    this.#snapshot();
    this.#last = { ...this.#last, ended: true };
  }

  #snapshot(): FightSnapshot {
    const ptr = this.#session._ptrOrZero();
    if (ptr === 0) return this.#last;
    const info = readDoubles(core._kz_fight_info(ptr, this.id), 7);
    if (info[0] === 0) {
      // Dropped by the session (it closed without actors): keep its last values, now ended.
      if (!this.#last.ended || this.#last.actorCount !== 0)
        this.#last = { ...this.#last, ended: true, actorCount: 0 };
      return this.#last;
    }
    this.#last = {
      start: info[1]!,
      end: info[2]!,
      lastActivity: info[3]!,
      ended: info[4] === 1,
      actorCount: info[5]!,
    };
    if (!this.#textsRead) {
      // The owner and the area are copied when the fight opens and never change.
      this.#owner = readOut(core._kz_fight_text(ptr, this.id, 0)) ?? "";
      this.#area = info[6] === 1 ? readOut(core._kz_fight_text(ptr, this.id, 1)) : undefined;
      this.#textsRead = true;
    }
    return this.#last;
  }

  get start(): number {
    return this.#snapshot().start;
  }
  get end(): number {
    return this.#snapshot().end;
  }
  get lastActivity(): number {
    return this.#snapshot().lastActivity;
  }
  get ended(): boolean {
    return this.#snapshot().ended;
  }
  get actorCount(): number {
    return this.#snapshot().actorCount;
  }
  get owner(): string {
    return this.#owner ?? "";
  }
  get area(): string | undefined {
    return this.#area;
  }

  /**
   * JSON of the fight's StoredFight or FightSummary from the core. A fight the session dropped
   * (it closed without actors) is summarized by the core from the values the handle last read.
   */
  _json(form: FightForm, midnight: number | null | undefined, source: string | null | undefined): string {
    const ptr = this.#session._ptrOrZero();
    if (ptr === 0) throw new Error(`fight ${this.id}: its session was disposed`);
    const [hasMidnight, midnightValue] = optionalNumber(midnight);
    const hasSource = source !== undefined && source !== null ? 1 : 0;
    const json = withUtf8([source ?? ""], ([src, length]) => {
      if (form === "summary") return readOut(core._kz_fight_summarize(ptr, this.id, hasMidnight, midnightValue));
      const write = form === "stored" ? core._kz_fight_to_stored : core._kz_fight_to_shown;
      // A crowd's stored form is large: it comes in pieces rather than whole in module memory.
      const { result, text } = piecedText(() => write(ptr, this.id, hasMidnight, midnightValue, src!, length!, hasSource));
      return result === 1 ? text : undefined;
    });
    // A dropped fight has no actors, so its stored form is also its shown form.
    return json ?? this.#droppedJson(form !== "summary", hasMidnight, midnightValue, source ?? null);
  }

  /** The JSON of one actor's abilities and targets; undefined once the session is gone, or for an actor the fight lacks. */
  _actorDetail(key: string): string | undefined {
    const ptr = this.#session._ptrOrZero();
    if (ptr === 0) return undefined;
    return withUtf8([key], ([k, kLen]) => readOut(core._kz_fight_actor_detail(ptr, this.id, k!, kLen!)));
  }

  /** One actor's seconds as kz_fight_actor_seconds gives them; undefined as for _actorDetail, or for an actor that never acted. */
  _actorSeconds(key: string): { n: number; values: Float64Array } | undefined {
    const ptr = this.#session._ptrOrZero();
    if (ptr === 0) return undefined;
    const at = withUtf8([key], ([k, kLen]) => core._kz_fight_actor_seconds(ptr, this.id, k!, kLen!));
    if (at === 0) return undefined;
    const n = readDoubles(at, 1)[0]!;
    return { n, values: readDoubles(at + 8, 3 * n) };
  }

  #droppedJson(stored: boolean, hasMidnight: number, midnight: number, source: string | null): string {
    const { start, lastActivity } = this.#last;
    const area = this.#area;
    return withUtf8([this.owner, area ?? "", source ?? ""], ([o, oLen, a, aLen, s, sLen]) =>
      readOut(
        core._kz_dropped_fight(
          stored ? 1 : 0,
          start,
          lastActivity,
          o!,
          oLen!,
          area !== undefined ? 1 : 0,
          a!,
          aLen!,
          hasMidnight,
          midnight,
          source !== null ? 1 : 0,
          s!,
          sLen!,
        ),
      ),
    )!;
  }
}

/** Turns combat log text, fed in pieces, into fights; see the notes at the top of this file. */
export class CombatLogSession implements CombatLogSessionApi {
  readonly #id: number;
  readonly #events: SessionEvents;
  #ptr: number;
  #handles = new Map<number, FightHandle>();
  #held = ""; // text not yet handed to the core: after a callback threw, or half a surrogate pair
  #busy = false;
  #disposeRequested = false;
  #failure: { error: unknown } | undefined;

  constructor(events?: SessionEvents) {
    this.#id = nextSessionId++;
    this.#events = { ...events };
    const withEvents =
      this.#events.onFightStart !== undefined ||
      this.#events.onFightEnd !== undefined ||
      this.#events.onArea !== undefined;
    this.#ptr = core._kz_session_new(this.#id, withEvents ? 1 : 0);
    if (this.#ptr === 0) throw new RangeError("kezo core: out of memory");
    if (withEvents) sessionsById.set(this.#id, new WeakRef(this));
    releaseOnCollect.register(this, { ptr: this.#ptr, id: this.#id }, this);
  }

  /** Appends text; every complete line is handled, a partial last line waits. */
  feed(text: string): void {
    this.#run(() => this.#feedText(text));
  }

  /**
   * feed() of a piece of a log file as read_from would cut it, given as the file's bytes: valid
   * UTF-8 as a whole is read as UTF-8, anything else as one character per byte (ISO 8859-1).
   */
  feedBytes(bytes: Uint8Array): void {
    this.#run(() => this.#feedBytes(bytes));
  }

  /** Handles a partial last line, if any. */
  flush(): void {
    this.#run(() => this.#feedText("", true) && core._kz_session_flush(this.#ptr) === 0);
  }

  /** flush(), then closes the open fight at its last activity. */
  finish(): void {
    this.#run(() => this.#feedText("", true) && core._kz_session_finish(this.#ptr) === 0);
  }

  /** Closes the open fight when now (session time) is more than 20 s past its last activity. */
  closeIfIdle(now: number): void {
    this.#run(() => core._kz_session_close_if_idle(this.#ptr, now) === 0);
  }

  closeOpenFight(): void {
    this.#run(() => core._kz_session_close_open_fight(this.#ptr) === 0);
  }

  /** Session time of the last parsed line. */
  get now(): number {
    return this.#info()[0]!;
  }
  get linesRead(): number {
    return this.#info()[1]!;
  }
  get linesSkipped(): number {
    return this.#info()[2]!;
  }
  get owner(): string | undefined {
    return this.#text(0);
  }
  get area(): string | undefined {
    return this.#text(1);
  }
  get discipline(): string | undefined {
    return this.#text(2);
  }
  get current(): Fight | undefined {
    const id = this.#info()[3]!;
    return id === 0 ? undefined : this._handle(id);
  }
  /** The kept fights in opening order, the open one included. A new array on every read. */
  get fights(): Fight[] {
    const count = this.#info()[4]!;
    const list: Fight[] = [];
    for (let i = 0; i < count; i++) list.push(this._handle(core._kz_session_fight_id(this.#ptr, i)));
    return list;
  }

  get disposed(): boolean {
    return this.#ptr === 0;
  }

  /**
   * Releases the core's memory; the session is unusable afterwards. Its fight handles keep their
   * last values and read ended true (a fight still open then will never go on).
   */
  dispose(): void {
    if (this.#ptr === 0) return;
    if (this.#busy) {
      this.#disposeRequested = true;
      return;
    }
    for (const handle of this.#handles.values()) handle._detach();
    releaseOnCollect.unregister(this);
    sessionsById.delete(this.#id);
    core._kz_session_free(this.#ptr);
    this.#ptr = 0;
  }

  // ---- internal, used by the fight handles and the event sink ----

  _ptrOrZero(): number {
    return this.#ptr;
  }

  _handle(id: number): FightHandle {
    let handle = this.#handles.get(id);
    if (!handle) {
      handle = new FightHandle(this, id);
      this.#handles.set(id, handle);
    }
    return handle;
  }

  _dispatch(kind: number, fightId: number, text: string): number {
    try {
      if (kind === EVENT_AREA) this.#events.onArea?.(text);
      else if (kind === EVENT_FIGHT_START) this.#events.onFightStart?.(this._handle(fightId));
      else if (kind === EVENT_FIGHT_END) this.#events.onFightEnd?.(this._handle(fightId));
      return 0;
    } catch (error) {
      this.#failure ??= { error };
      return 1;
    }
  }

  #alive(): number {
    if (this.#ptr === 0) throw new Error("CombatLogSession: used after dispose()");
    return this.#ptr;
  }

  #info(): Float64Array {
    return readDoubles(core._kz_session_info(this.#alive()), 5);
  }

  #text(which: number): string | undefined {
    return readOut(core._kz_session_text(this.#alive(), which));
  }

  #run(operation: () => boolean): void {
    this.#alive();
    if (this.#busy) throw new Error("CombatLogSession: a callback must not feed or close its own session");
    this.#busy = true;
    try {
      operation();
    } finally {
      this.#busy = false;
      if (this.#disposeRequested) this.dispose();
    }
    const failure = this.#failure;
    this.#failure = undefined;
    if (failure) throw failure.error;
  }

  /** Hands the held text and then the bytes' text to the core; false when a callback threw. */
  #feedBytes(bytes: Uint8Array): boolean {
    if (this.#held !== "") {
      const held = this.#held;
      this.#held = "";
      withUtf8([held], ([ptr, length]) => core._kz_session_hold(this.#ptr, ptr!, length!));
    }
    // A block of its own, as a callback may feed another session meanwhile.
    const block = core._malloc(Math.max(bytes.length, 1));
    if (block === 0) throw new RangeError("kezo core: out of memory");
    try {
      core.HEAPU8.set(bytes, block);
      return core._kz_session_feed_bytes(this.#ptr, block, bytes.length) === 0;
    } finally {
      core._free(block);
    }
  }

  /**
   * Hands the held text and then text to the core; false when a callback threw. Unless final, a
   * trailing lone high surrogate is held back: its pair may come with the next feed.
   */
  #feedText(text: string, final = false): boolean {
    let all = this.#held === "" ? text : this.#held + text;
    this.#held = "";
    if (!final && all.length > 0 && (all.charCodeAt(all.length - 1) & 0xfc00) === 0xd800) {
      this.#held = all.slice(-1);
      all = all.slice(0, -1);
    }
    if (all === "") return core._kz_session_feed(this.#ptr, 0, 0) === 0;
    let ok = true;
    const stoppedAt = forEachUtf8Piece(all, (ptr, length) => {
      ok = core._kz_session_feed(this.#ptr, ptr, length) === 0;
      return ok;
    });
    if (!ok && stoppedAt < all.length) this.#held = all.substring(stoppedAt) + this.#held;
    return ok;
  }
}

/** The fight handle's StoredFight (stored) or FightSummary as JSON. */
export function fightJson(
  fight: Fight,
  form: FightForm,
  midnight: number | null | undefined,
  source: string | null | undefined,
): string {
  return handleOf(fight)._json(form, midnight, source);
}

/** The JSON of one actor's abilities and targets (see FightHandle._actorDetail). */
export function fightActorDetail(fight: Fight, key: string): string | undefined {
  return handleOf(fight)._actorDetail(key);
}

/** One actor's seconds (see FightHandle._actorSeconds). */
export function fightActorSeconds(fight: Fight, key: string): { n: number; values: Float64Array } | undefined {
  return handleOf(fight)._actorSeconds(key);
}

function handleOf(fight: Fight): FightHandle {
  if (!(fight instanceof FightHandle)) throw new TypeError("not a fight of a CombatLogSession");
  return fight;
}
