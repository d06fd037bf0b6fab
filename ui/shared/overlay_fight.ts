// The overlay draws a fight's top rows for one metric at a time; sending it the whole fight of a
// crowd (thousands of rows, every ability list, every second) at each push would cost more than
// everything it draws.
import type { StoredFight } from "../analysis/types.ts";
import { METRICS } from "../analysis/index.ts";
import { metricRows } from "./selectors.ts";

/** How many rows the overlay shows. */
export const OVERLAY_ROWS = 8;

/**
 * What the overlay needs of a fight: its summary fields with only the rows among the top
 * OVERLAY_ROWS of some metric, in their order, and no abilities, seconds or deaths. Ranked for
 * any metric, it gives the same top rows as the whole fight.
 */
export function overlayFightOf(fight: StoredFight): StoredFight {
  const keep = new Set<object>();
  for (const metric of METRICS) for (const entry of metricRows(fight, metric.id, OVERLAY_ROWS).rows) keep.add(entry.row);
  const { id, name, isBoss, area, owner, startedAt, durationMs, outcome, pull, undated, source, live } = fight;
  const out: StoredFight = {
    id,
    name,
    isBoss,
    startedAt,
    durationMs,
    rows: fight.rows.filter((row) => keep.has(row)),
    deaths: [],
    abilities: {},
    timeline: [],
    live,
  };
  if (area !== undefined) out.area = area;
  if (owner !== undefined) out.owner = owner;
  if (outcome !== undefined) out.outcome = outcome;
  if (pull !== undefined) out.pull = pull;
  if (undated !== undefined) out.undated = undated;
  if (source !== undefined) out.source = source;
  return out;
}
