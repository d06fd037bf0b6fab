// The WebAssembly core and the plumbing of its extern "C" face: strings in as UTF-8 in module
// memory, text and JSON results out. Everything else in ui/analysis builds on this.
import createKezoCore from "kezo-core";

/** The exports of analysis/wasm/bindings.cpp. Pointers and sizes are numbers. */
export interface KezoCore {
  HEAPU8: Uint8Array;
  _malloc(size: number): number;
  _free(ptr: number): void;
  _kz_out_len(): number;
  _kz_session_new(jsId: number, withEvents: number): number;
  _kz_session_free(session: number): void;
  _kz_session_feed(session: number, data: number, length: number): number;
  _kz_session_feed_bytes(session: number, data: number, length: number): number;
  _kz_session_hold(session: number, data: number, length: number): void;
  _kz_session_flush(session: number): number;
  _kz_session_finish(session: number): number;
  _kz_session_close_if_idle(session: number, now: number): number;
  _kz_session_close_open_fight(session: number): number;
  _kz_session_info(session: number): number;
  _kz_session_text(session: number, which: number): number;
  _kz_session_fight_id(session: number, index: number): number;
  _kz_fight_info(session: number, id: number): number;
  _kz_fight_text(session: number, id: number, which: number): number;
  /** 1 after handing the stored fight's JSON to the piece sink in pieces, 0 for no such fight. */
  _kz_fight_to_stored(
    session: number,
    id: number,
    hasMidnight: number,
    midnight: number,
    source: number,
    sourceLength: number,
    hasSource: number,
  ): number;
  /** kz_fight_to_stored without each actor's abilities, seconds and targets. */
  _kz_fight_to_shown(
    session: number,
    id: number,
    hasMidnight: number,
    midnight: number,
    source: number,
    sourceLength: number,
    hasSource: number,
  ): number;
  _kz_fight_actor_detail(session: number, id: number, key: number, keyLength: number): number;
  /** 0, or the address of n, then n damage, n healing and n taken values. */
  _kz_fight_actor_seconds(session: number, id: number, key: number, keyLength: number): number;
  /** The address of the count, then the values. */
  _kz_decode_series(text: number, length: number, seconds: number): number;
  _kz_fight_summarize(session: number, id: number, hasMidnight: number, midnight: number): number;
  _kz_dropped_fight(
    stored: number,
    start: number,
    lastActivity: number,
    owner: number,
    ownerLength: number,
    hasArea: number,
    area: number,
    areaLength: number,
    hasMidnight: number,
    midnight: number,
    hasSource: number,
    source: number,
    sourceLength: number,
  ): number;
  _kz_rank_metric(table: number, rowCount: number, metric: number, metricLength: number): number;
  _kz_fight_to_csv(summary: number, length: number): number;
  _kz_chat_summary(summary: number, length: number, limit: number): number;
  _kz_export_file_name(summary: number, length: number): number;
  _kz_best_pull(pulls: number, count: number): number;
  _kz_metrics(): number;
  _kz_format_number(x: number): number;
  _kz_format_duration(ms: number): number;
  _kz_escape_html(text: number, length: number): number;
  _kz_csv_field(text: number, length: number): number;
  _kz_plain_integer(x: number): number;
  _kz_parse_timestamp(text: number, length: number): number;
  _kz_log_file_midnight(name: number, length: number): number;
  _kz_is_boss_name(name: number, length: number): number;
  _kz_generate_demo_log(
    present: number,
    seconds: number,
    seed: number,
    bossName: number,
    bossNameLength: number,
    bossHp: number,
    startClock: number,
    startClockLength: number,
  ): number;
  _kz_demo_due_times(): number;
}

/** Receives the session callbacks raised inside the core; returns 1 when the callback threw. */
export type SessionEventSink = (
  sessionId: number,
  kind: number,
  fightId: number,
  text: string,
) => number;

let sessionEventSink: SessionEventSink = () => 0;

export function setSessionEventSink(sink: SessionEventSink): void {
  sessionEventSink = sink;
}

let pieceSink: ((text: string) => void) | null = null;

/**
 * Calls produce and gathers the text it hands over in pieces (the core's kz_js_piece): a text too
 * large to sit whole in module memory, whose pieces are joined here.
 */
export function piecedText(produce: () => number): { result: number; text: string } {
  const pieces: string[] = [];
  const outer = pieceSink;
  pieceSink = (text) => pieces.push(text);
  try {
    const result = produce();
    return { result, text: pieces.join("") };
  } finally {
    pieceSink = outer;
  }
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function instantiate(): KezoCore {
  const moduleArg = {
    kzSessionEvent(sessionId: number, kind: number, fightId: number, ptr: number, length: number) {
      const text = length > 0 ? decoder.decode(core.HEAPU8.subarray(ptr, ptr + length)) : "";
      return sessionEventSink(sessionId, kind, fightId, text);
    },
    kzPiece(ptr: number, length: number) {
      pieceSink?.(decoder.decode(core.HEAPU8.subarray(ptr, ptr + length)));
    },
  };
  // With synchronous compilation the exports are attached to moduleArg before this returns.
  createKezoCore(moduleArg);
  return moduleArg as unknown as KezoCore;
}

export const core: KezoCore = instantiate();

/**
 * Resolves once the core can be used. The core is compiled synchronously when this module is
 * imported, so this is already settled; it exists so callers need not know that.
 */
export function ready(): Promise<void> {
  return Promise.resolve();
}

/** The text result of the last call, or undefined for a null result. */
export function readOut(ptr: number): string | undefined {
  if (ptr === 0) return undefined;
  // Re-read HEAPU8 every time: memory growth replaces the buffer.
  return decoder.decode(core.HEAPU8.subarray(ptr, ptr + core._kz_out_len()));
}

/** A copy of count doubles at ptr (8-aligned) in module memory. */
export function readDoubles(ptr: number, count: number): Float64Array {
  return new Float64Array(core.HEAPU8.buffer, ptr, count).slice();
}

// One reusable block for the arguments of calls that never call back into JavaScript, so no
// two users of it can overlap.
let scratchPtr = 0;
let scratchSize = 0;

function scratch(size: number): number {
  if (size > scratchSize) {
    if (scratchPtr !== 0) core._free(scratchPtr);
    scratchSize = Math.max(size, 4096);
    scratchPtr = core._malloc(scratchSize);
    if (scratchPtr === 0) {
      scratchSize = 0;
      throw new RangeError("kezo core: out of memory");
    }
  }
  return scratchPtr;
}

/** Encodes the texts into module memory and passes (pointer, byte length) pairs to call. */
export function withUtf8<T>(texts: readonly string[], call: (args: number[]) => T): T {
  let bound = 0;
  for (const text of texts) bound += text.length * 3;
  let ptr = scratch(bound);
  const args: number[] = [];
  for (const text of texts) {
    const { written } = encoder.encodeInto(text, core.HEAPU8.subarray(ptr, ptr + text.length * 3));
    args.push(ptr, written);
    ptr += written;
  }
  return call(args);
}

/** Calls fn(ptr, len) with one text in module memory and returns its text result. */
export function textCall(text: string, call: (ptr: number, length: number) => number): string | undefined {
  return withUtf8([text], ([ptr, length]) => readOut(call(ptr!, length!)));
}

// Large texts are encoded in pieces of this many UTF-16 units (at most three bytes each).
const PIECE_UNITS = 1 << 20;

/**
 * Encodes a possibly large text piece by piece into one block of module memory and hands each
 * piece to consume, which returns false to stop. Returns the index of the first unit that was
 * not handed over (text.length when all was).
 */
export function forEachUtf8Piece(
  text: string,
  consume: (ptr: number, length: number) => boolean,
): number {
  const capacity = Math.max(Math.min(text.length, PIECE_UNITS) * 3, 16);
  const block = core._malloc(capacity);
  if (block === 0) throw new RangeError("kezo core: out of memory");
  try {
    let pos = 0;
    do {
      let end = Math.min(text.length, pos + PIECE_UNITS);
      // Never split a surrogate pair between two pieces.
      if (end < text.length && (text.charCodeAt(end - 1) & 0xfc00) === 0xd800) end--;
      const piece = pos === 0 && end === text.length ? text : text.substring(pos, end);
      const { written } = encoder.encodeInto(piece, core.HEAPU8.subarray(block, block + capacity));
      pos = end;
      if (!consume(block, written)) return pos;
    } while (pos < text.length);
    return pos;
  } finally {
    core._free(block);
  }
}
