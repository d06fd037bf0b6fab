// A large fight for the render benchmark: 24 actors over 10 minutes, with full ability lists,
// a 600-point timeline and deaths. Built directly in stored form; only rendering is measured.
import type { AbilityStats, StoredFight, SummaryRow } from "../ui/analysis/types.ts";
import { createModel } from "../ui/main/model.ts";
import { renderFightView } from "../ui/main/views/index.ts";
import { renderPage, type PageProps } from "../ui/main/page.ts";
import { patchHtml as paintPage } from "../ui/shared/patch.ts";

const SECONDS = 600;
const ACTORS = 24;

function abilities(prefix: string, count: number, scale: number): AbilityStats[] {
  return Array.from({ length: count }, (_, i) => {
    const hits = 40 + ((i * 7) % 60);
    const total = Math.round((scale / (i + 1)) * 1000);
    return { name: `${prefix} ${i + 1}`, hits, crits: Math.floor(hits / 3), misses: i % 4, total, max: Math.round(total / hits) * 2 };
  });
}

export function bigFight(): StoredFight {
  const rows: SummaryRow[] = [];
  const table: StoredFight["abilities"] = {};
  for (let i = 0; i < ACTORS; i++) {
    const key = `@Player${i}#69${String(1e12 + i)}`;
    const damage = 9_000_000 - i * 300_000;
    const healing = i % 4 === 0 ? 5_000_000 : 0;
    rows.push({
      key, name: `Player ${i}`, kind: i % 6 === 5 ? "companion" : "player",
      damage, dps: damage / SECONDS, healing, hps: healing / SECONDS, overheal: healing ? 0.2 : 0,
      taken: 1_000_000 + i * 10_000, dtps: (1_000_000 + i * 10_000) / SECONDS,
      threat: damage * 1.2, tps: (damage * 1.2) / SECONDS, deaths: i % 7 === 0 ? 1 : 0, critRate: 0.31,
    });
    table[key] = {
      damage: abilities("Strike", 30, damage / 1000),
      healing: healing ? abilities("Mend", 12, healing / 1000) : [],
      taken: abilities("Hit", 15, 1000),
    };
  }
  const timeline = Array.from({ length: SECONDS }, (_, s) => ({
    damage: 15_000 + 5_000 * Math.sin(s / 14),
    healing: 3_000 + 1_000 * Math.cos(s / 9),
    taken: 800 + (s % 10 === 0 ? 6_000 : 0),
    groupDamage: 300_000,
  }));
  const deaths = rows.filter((r) => r.deaths > 0).map((r, i) => ({ at: 60_000 * (i + 1), name: r.name, killedBy: "Boss" }));
  return {
    id: "1700000000000-1", name: "Dread Master Styrak", isBoss: true, area: "Dread Palace 16 Player Master",
    owner: "Player 3", startedAt: 1_700_000_000_000, durationMs: SECONDS * 1000,
    rows, deaths, abilities: table, timeline, source: "combat_2024-01-05_21_00_00_000000.txt", live: false,
  };
}

export function benchState(fight: StoredFight): PageProps {
  const model = createModel({ overlayMetric: "damage", overlayOpacity: 0.82, minFightSeconds: 5 }, [], {
    sessionFights: [fight],
  });
  return { ...model, inShell: false, timelineWidth: 900, lastBarsKey: `${fight.id}|damage` };
}

/** Milliseconds of each of `runs` calls of fn, after a few warm-up calls. */
export function timeRuns(runs: number, fn: () => void): number[] {
  for (let i = 0; i < 5; i++) fn();
  const out: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    out.push(performance.now() - t0);
  }
  return out;
}

export function median(values: number[]): number {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
}

export { renderFightView, renderPage };

/**
 * In a page, medians in ms: building the whole page from nothing, and one live render (the
 * fight a second longer, every total grown) patched into the page; layout included in both.
 */
export function pageRenderMedians(runs: number): { fresh: number; live: number } {
  const fight = bigFight();
  const state = benchState(fight);
  const root = document.getElementById("app")!;
  const fresh = median(
    timeRuns(runs, () => {
      root.replaceChildren();
      paintPage(root, renderPage(state, fight));
      void root.offsetHeight;
    }),
  );
  const live = median(
    timeRuns(runs, () => {
      fight.durationMs += 1000;
      for (const row of fight.rows) {
        row.damage += 1000;
        row.dps = row.damage / (fight.durationMs / 1000);
      }
      paintPage(root, renderPage(state, fight));
      void root.offsetHeight;
    }),
  );
  return { fresh, live };
}
