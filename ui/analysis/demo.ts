// The synthetic demo log, with when each line falls due in a live playback, and the time-of-day
// reader.
import { core, readDoubles, readOut, withUtf8 } from "./core.ts";
import type { DemoOptions } from "./types.ts";

/** The demo log's text, lines joined by LF with one after the last; same options, same text. */
export function generateDemoLog(options: DemoOptions = {}): string {
  const { seconds, seed, bossName, bossHp, startClock } = options;
  const present =
    (seconds !== undefined ? 1 : 0) |
    (seed !== undefined ? 2 : 0) |
    (bossName !== undefined ? 4 : 0) |
    (bossHp !== undefined ? 8 : 0) |
    (startClock !== undefined ? 16 : 0);
  return withUtf8([bossName ?? "", startClock ?? ""], ([name, nameLen, clock, clockLen]) =>
    readOut(
      core._kz_generate_demo_log(present, seconds ?? 0, seed ?? 0, name!, nameLen!, bossHp ?? 0, clock!, clockLen!),
    ),
  )!;
}

/** The demo log as lines (without line feeds), each with when it falls due after the fight's start, in ms. */
export function generateDemoPlayback(options: DemoOptions = {}): { lines: string[]; dueMs: number[] } {
  const lines = generateDemoLog(options).split("\n");
  lines.pop(); // after the last line feed
  const ptr = core._kz_demo_due_times();
  const count = readDoubles(ptr, 1)[0]!;
  const dueMs = Array.from(readDoubles(ptr, 1 + count).subarray(1));
  if (dueMs.length !== lines.length) throw new Error("kezo core: demo playback out of step with its text");
  return { lines, dueMs };
}

/** Milliseconds since midnight of a time of day such as "21:14:03.5", or undefined. */
export function parseTimestamp(text: string): number | undefined {
  const ms = withUtf8([text], ([p, len]) => core._kz_parse_timestamp(p!, len!));
  return ms < 0 ? undefined : ms;
}
