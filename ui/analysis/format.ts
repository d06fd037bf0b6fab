// Number and text formatting and the text exports, all done by the core so that every window
// and file writes a figure the same way.
import { core, readOut, textCall } from "./core.ts";
import { summaryJson } from "./summary.ts";
import type { FightSummary } from "./types.ts";

/** "1.23M" from a million, "12.3k" from ten thousand, else a rounded integer with grouping. */
export function formatNumber(x: number): string {
  return readOut(core._kz_format_number(x))!;
}

/** m:ss, rounded to whole seconds; minutes are not carried into hours. */
export function formatDuration(milliseconds: number): string {
  return readOut(core._kz_format_duration(milliseconds))!;
}

/** & < > " ' as entities, in one pass. */
export function escapeHtml(text: string): string {
  if (text === "") return "";
  return textCall(text, (p, len) => core._kz_escape_html(p, len))!;
}

/**
 * One CSV field. Text is quoted when it holds a double quote, a comma, a line feed or a CR, and
 * marked with a leading apostrophe when it starts like a spreadsheet formula. A number is taken
 * as a count and written as a plain integer when it is integral, else as JavaScript writes it;
 * a number is never marked.
 */
export function csvField(value: string | number): string {
  if (typeof value === "number") {
    return Number.isInteger(value) ? readOut(core._kz_plain_integer(value))! : String(value);
  }
  return textCall(value, (p, len) => core._kz_csv_field(p, len))!;
}

function summaryText(summary: FightSummary, call: (ptr: number, length: number) => number): string {
  const text = textCall(summaryJson(summary), call);
  if (text === undefined) throw new TypeError("not a fight summary");
  return text;
}

/** The 13-column CSV of a summary's rows, CR LF after every line. */
export function fightToCsv(summary: FightSummary): string {
  return summaryText(summary, (p, len) => core._kz_fight_to_csv(p, len));
}

/** The chat text: title, DPS, HPS and Deaths lines joined by LF; limit caps the DPS/HPS lists. */
export function chatSummary(summary: FightSummary, limit = 8): string {
  return summaryText(summary, (p, len) => core._kz_chat_summary(p, len, limit));
}

/** "kezo-<name>[-kill|-wipe][-pull<N>]-YYYY-MM-DD-HHMMSS.csv" (UTC), the file name proposed when a fight is exported. */
export function exportFileName(summary: FightSummary): string {
  return summaryText(summary, (p, len) => core._kz_export_file_name(p, len));
}

