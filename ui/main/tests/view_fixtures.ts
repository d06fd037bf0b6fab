import type { AbilityStats, ActorAbilities, StoredFight, SummaryRow } from "../../analysis/types.ts";
import { createModel } from "../model.ts";
import type { PageProps } from "../page.ts";

export function row(name: string, fields: Partial<SummaryRow> = {}): SummaryRow {
  return {
    key: fields.key ?? name.toLowerCase(),
    name,
    kind: "player",
    damage: 0,
    dps: 0,
    healing: 0,
    hps: 0,
    overheal: 0,
    taken: 0,
    dtps: 0,
    threat: 0,
    tps: 0,
    deaths: 0,
    critRate: 0,
    ...fields,
  };
}

export function ability(name: string, total: number, fields: Partial<AbilityStats> = {}): AbilityStats {
  return { name, hits: 1, crits: 0, misses: 0, total, max: total, ...fields };
}

export function abilities(fields: Partial<ActorAbilities> = {}): ActorAbilities {
  return { damage: [], healing: [], taken: [], ...fields };
}

export function fight(fields: Partial<StoredFight> = {}): StoredFight {
  return {
    id: "0-1000",
    name: "Training Dummy",
    isBoss: false,
    startedAt: 1000,
    undated: true,
    durationMs: 60_000,
    rows: [],
    deaths: [],
    abilities: {},
    timeline: [],
    live: false,
    ...fields,
  };
}

/** What the controller hands a render, without touching storage or the follower. */
export function viewState(fields: Partial<PageProps> = {}): PageProps {
  return {
    ...createModel({ overlayMetric: "damage", overlayOpacity: 0.82, minFightSeconds: 5 }, []),
    inShell: false,
    lastBarsKey: "",
    timelineWidth: 900,
    status: { kind: "idle", text: "Web preview · demo data only" },
    appVersion: "1.0.0",
    ...fields,
  };
}

/** The text between an opening tag carrying `marker` and the matching close of `tag`, for simple nesting-free parts. */
export function part(markup: string, marker: string, tag: string): string {
  const start = markup.indexOf(marker);
  if (start < 0) return "";
  const end = markup.indexOf(`</${tag}>`, start);
  return markup.slice(start, end);
}
