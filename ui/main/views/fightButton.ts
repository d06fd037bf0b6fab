import type { StoredFight } from "../../analysis/types.ts";
import type { ListView } from "../model.ts";
import { escapeHtml, formatDuration, formatNumber } from "../../analysis/index.ts";
import { ownerRow } from "../../shared/selectors.ts";
import { BEST_MARK, outcomeBadge, pullText } from "./outcome.ts";

// Building a locale formatter costs far more than using one; a history list formats hundreds.
let timeFormat: Intl.DateTimeFormat | null = null;
let dateFormat: Intl.DateTimeFormat | null = null;

// Beyond this a Date is invalid and the formatters throw.
const LAST_TIME = 8.64e15;

function startText(fight: StoredFight, view: ListView): string {
  // An undated fight lies on the epoch's day, which is no day the player fought on.
  const { startedAt } = fight;
  if (fight.undated || !Number.isFinite(startedAt) || Math.abs(startedAt) > LAST_TIME) return "";
  timeFormat ??= new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });
  const time = timeFormat.format(startedAt);
  if (view !== "history") return time;
  dateFormat ??= new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" });
  return `${dateFormat.format(startedAt)} ${time}`;
}

function ownerRate(fight: StoredFight): string {
  const row = ownerRow(fight);
  return row ? `${formatNumber(row.dps)} dps` : "";
}

/** How an entry stands in the list: inside its encounter's group it is named by its pull. */
export interface FightButtonOptions {
  inGroup?: boolean;
  best?: boolean;
}

/** One entry of the fight list; the history list adds the date to the start time. */
export function renderFightButton(
  fight: StoredFight,
  active: boolean,
  view: ListView = "session",
  options: FightButtonOptions = {},
): string {
  const classes = ["fight"];
  if (active) classes.push("active");
  if (fight.live) classes.push("live");
  if (options.inGroup) classes.push("pull");
  const boss = fight.isBoss ? `<span class="boss" title="Boss">◆</span> ` : "";
  const outcome = outcomeBadge(fight);
  const best = options.best ? BEST_MARK : "";
  // Most trash is pulled once: "Pull 1" on each such entry would only be noise.
  const pull = fight.isBoss || (fight.pull ?? 0) > 1 ? pullText(fight) : "";
  const title = options.inGroup && pull !== "" ? escapeHtml(pull) : `${boss}${escapeHtml(fight.name)}`;
  const meta = [
    options.inGroup ? "" : pull,
    startText(fight, view),
    formatDuration(fight.durationMs),
    ownerRate(fight),
  ]
    .filter((part) => part !== "")
    .map(escapeHtml)
    .join(" · ");
  const dot = fight.live ? `<span class="live-dot" title="In combat"></span>` : "";
  return (
    `<button class="${classes.join(" ")}" data-fight="${escapeHtml(fight.id)}">` +
    `<span class="fight-name">${title}</span>` +
    `<span class="fight-meta">${outcome}${best}${outcome !== "" || best !== "" ? " " : ""}${meta}</span>${dot}</button>`
  );
}
