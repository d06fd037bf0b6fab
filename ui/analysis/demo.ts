// The synthetic demo log and the time-of-day reader its playback paces lines with.
import { core, readOut, withUtf8 } from "./core.ts";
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

/** Milliseconds since midnight of a time of day such as "21:14:03.5", or undefined. */
export function parseTimestamp(text: string): number | undefined {
  const ms = withUtf8([text], ([p, len]) => core._kz_parse_timestamp(p!, len!));
  return ms < 0 ? undefined : ms;
}
