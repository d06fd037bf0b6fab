// The timeline card: the followed actor's seconds, the values under the pointer and the deaths
// that can be picked for their recap.
import type { StoredFight, TimelinePoint } from "../../analysis/types.ts";
import type { MainModel } from "../model.ts";
import { actorTimeline, escapeHtml, formatDuration, formatNumber } from "../../analysis/index.ts";
import { timelineSvg, valuesAt, xFraction } from "../chart.ts";
import { rowsByKey } from "../../shared/selectors.ts";

export const TIMELINE_HEIGHT = 210;

/** What the timeline card draws. */
export type TimelineCardProps = Pick<MainModel, "selectedActor" | "ownerName"> &
  Partial<Pick<MainModel, "timelinePointer" | "selectedDeath">> & {
    timelineWidth: number;
  };

/** Whose seconds the timeline shows and what they are. */
export interface FollowedActor {
  name: string;
  points: readonly TimelinePoint[];
  /** Set when the picked actor's seconds were not kept (a fight stored by an older version). */
  missing?: string;
}

// A stored fight is drawn many times while it is shown; its decoded seconds are kept with it.
const decoded = new WeakMap<StoredFight, Map<string, TimelinePoint[] | null>>();

function actorPoints(fight: StoredFight, key: string): TimelinePoint[] | null {
  let byKey = decoded.get(fight);
  if (byKey === undefined) {
    byKey = new Map();
    decoded.set(fight, byKey);
  }
  let points = byKey.get(key);
  if (points === undefined) {
    const series = actorTimeline(fight, key);
    points =
      series === undefined
        ? null
        : series.damage.map((damage, i) => ({
            damage,
            healing: series.healing[i] ?? 0,
            taken: series.taken[i] ?? 0,
            groupDamage: 0,
          }));
    byKey.set(key, points);
  }
  return points;
}

/**
 * The timeline follows the actor picked in the meter; without a pick (or for a pick the fight
 * does not know) it shows the owner's seconds, the fight's own timeline points.
 */
export function followedActor(fight: StoredFight, selectedActor: string | null, ownerName: string | null): FollowedActor {
  const owner = { name: fight.owner ?? ownerName ?? "you", points: fight.timeline };
  if (selectedActor === null) return owner;
  const row = rowsByKey(fight).get(selectedActor);
  if (row === undefined) return owner;
  const points = actorPoints(fight, row.key);
  if (points === null) return { ...owner, missing: row.name };
  return { name: row.name, points };
}

function readout(points: readonly TimelinePoint[], second: number, width: number): string {
  const at = valuesAt(points, second);
  const fraction = xFraction(second, points.length, width);
  // Anchored on the side away from the nearer edge, so the box never leaves the chart.
  const place = fraction < 0.6 ? `left:${(fraction * 100).toFixed(2)}%` : `right:${((1 - fraction) * 100).toFixed(2)}%`;
  return (
    `<div class="readout" style="${place}"><b>${formatDuration(second * 1000)}</b>` +
    `<span class="ro-dmg">Damage ${formatNumber(at.damage)}/s</span>` +
    `<span class="ro-heal">Healing ${formatNumber(at.healing)}/s</span>` +
    `<span class="ro-taken">Taken ${formatNumber(at.taken)}/s</span></div>`
  );
}

/** Indices of the deaths that carry a recap, the ones a click can open. */
export function pickableDeaths(fight: StoredFight): number[] {
  const recaps = fight.recaps;
  if (recaps === undefined) return [];
  const out: number[] = [];
  for (let i = 0; i < fight.deaths.length && i < recaps.length; i++) out.push(i);
  return out;
}

export function renderTimelineCard(state: TimelineCardProps, fight: StoredFight): string {
  const followed = followedActor(fight, state.selectedActor, state.ownerName);
  const points = followed.points;
  const pointer = state.timelinePointer ?? null;
  const shownPointer = pointer !== null && pointer < points.length && points.length >= 2 ? pointer : null;
  const missing =
    followed.missing !== undefined
      ? `<span class="muted small note">No seconds kept for ${escapeHtml(followed.missing)} in this fight</span>`
      : "";
  const svg = timelineSvg(points, fight.deaths, state.timelineWidth, TIMELINE_HEIGHT, {
    pointer: shownPointer,
    pickable: pickableDeaths(fight),
    picked: state.selectedDeath ?? null,
  });
  return (
    `<section class="card timeline-card"><div class="card-head">` +
    `<h2>Timeline<span class="muted"> · ${escapeHtml(followed.name)}, 5 s average</span></h2>${missing}` +
    `<div class="legend"><span class="lg lg-dmg">Damage</span><span class="lg lg-heal">Healing</span>` +
    `<span class="lg lg-taken" title="On the right-hand scale">Taken</span><span class="lg lg-death">Death</span></div></div>` +
    `<div class="timeline">${svg}${shownPointer !== null ? readout(points, shownPointer, state.timelineWidth) : ""}</div>` +
    `</section>`
  );
}
