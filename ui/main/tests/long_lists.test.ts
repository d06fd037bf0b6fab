// The views of a crowd, of many fights and of many deaths draw the rows in view, not all of them.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { ready } from "../../analysis/index.ts";
import type { StoredFight } from "../../analysis/types.ts";
import { overlayFightOf, OVERLAY_ROWS } from "../../shared/overlay_fight.ts";
import { metricRows } from "../../shared/selectors.ts";
import { renderFightView, renderSideList, tabReadings } from "../views/index.ts";
import { fight, row, viewState } from "./view_fixtures.ts";

await ready();

const count = (markup: string, pattern: RegExp) => [...markup.matchAll(pattern)].length;
const spacers = (markup: string) => [...markup.matchAll(/class="vpad" aria-hidden="true" style="height:(\d+(?:\.\d+)?)px"/g)].map((m) => Number(m[1]));

const crowd: StoredFight = fight({
  rows: Array.from({ length: 12_500 }, (_, i) =>
    row(`Player ${i}`, { damage: 1e6 - i, dps: (1e6 - i) / 60, healing: i % 7, hps: 1, taken: i, dtps: i, threat: i % 13, tps: 1 }),
  ),
  deaths: Array.from({ length: 5000 }, (_, i) => ({ at: i * 10, name: `Player ${i}` })),
});

describe("a crowd of 12,500 players", () => {
  test("the meter draws the rows in view and one spacer for the rest", () => {
    const out = renderFightView(viewState(), crowd);
    const bars = count(out, /<button class="bar /g);
    assert.ok(bars > 10 && bars < 120, `${bars} bars`);
    assert.ok(out.includes(`data-actor="player 0"`));
    assert.ok(!out.includes(`data-actor="player 12499"`));
    assert.ok(out.length < 200_000, `${out.length} characters`);
  });

  test("scrolled to the end, the last rows are drawn with their ranks", () => {
    const stride = 39;
    const end = 12_500 * stride;
    const out = renderFightView(viewState({ rowViews: { bars: { top: end - 800, bottom: end, stride, gap: 5 } } }), crowd);
    assert.ok(out.includes(`data-actor="player 12499"`));
    assert.ok(out.includes(`<span class="rank">12500</span>`));
    assert.ok(!out.includes(`data-actor="player 0"`));
    const [before] = spacers(out);
    assert.ok(before! > 12_000 * stride, `spacer of ${before}px`);
  });

  test("the deaths list is drawn the same way", () => {
    const out = renderFightView(viewState(), crowd);
    const deaths = count(out, /<li><b class="death-at">/g);
    assert.ok(deaths > 10 && deaths < 120, `${deaths} deaths`);
  });

  test("the healers' and the mitigation tables draw their rows in view too", () => {
    const detailed: StoredFight = {
      ...crowd,
      healers: crowd.rows.map((r) => ({ key: r.key, raw: 10, effective: 8, overheal: 2 })),
      tanks: crowd.rows.map((r) => ({ key: r.key, absorbed: 1, attacks: 3, miss: 0, dodge: 0, parry: 0, deflect: 0, resist: 0, shield: 0 })),
    };
    for (const [metric, card] of [["healing", "healers-card"], ["taken", "tanks-card"]] as const) {
      const out = renderFightView(viewState({ selectedMetric: metric }), detailed);
      const table = out.slice(out.indexOf(`class="card ${card}"`));
      const rows = count(table.slice(0, table.indexOf("</table>")), /<tr><td>Player /g);
      assert.ok(rows > 10 && rows < 120, `${metric}: ${rows} rows`);
    }
    // Readings prepared before a tab is clicked draw the same as those taken at the click.
    const prepared = { ...detailed };
    const steps = tabReadings(prepared);
    assert.ok(steps.length > 0);
    for (const step of steps) step();
    for (const metric of ["damage", "healing", "taken", "threat"] as const) {
      const state = viewState({ selectedMetric: metric });
      assert.equal(renderFightView(state, prepared), renderFightView(state, { ...detailed }), metric);
    }
    assert.deepEqual(tabReadings(fight({ rows: crowd.rows.slice(0, 100) })), [], "a small fight's readings are quick");
  });

  test("the overlay is sent the top rows of each metric only, ranking as the whole fight does", () => {
    const small = overlayFightOf(crowd);
    assert.ok(small.rows.length <= 4 * OVERLAY_ROWS, `${small.rows.length} rows`);
    assert.deepEqual(small.abilities, {});
    assert.deepEqual(small.timeline, []);
    for (const metric of ["damage", "healing", "taken", "threat"]) {
      const want = metricRows(crowd, metric, OVERLAY_ROWS).rows.map((e) => [e.row.key, e.total, e.rate]);
      const got = metricRows(small, metric, OVERLAY_ROWS).rows.map((e) => [e.row.key, e.total, e.rate]);
      assert.deepEqual(got, want, metric);
    }
  });
});

describe("a log of 30,000 fights", () => {
  const fights = Array.from({ length: 30_000 }, (_, i) => fight({ id: `0-${i}`, name: `Fight ${i}`, durationMs: 5000 }));
  test("the fight list draws the entries in view", () => {
    const out = renderSideList(viewState({ sessionFights: fights }), fights[0]!);
    const entries = count(out, /<button class="fight[ "]/g);
    assert.ok(entries > 10 && entries < 120, `${entries} entries`);
    assert.ok(out.includes(`data-fight="0-0"`));
    assert.ok(spacers(out).length === 1);
  });
  test("the live fight heads the list, drawn in view like the rest", () => {
    const live = fight({ id: "live", name: "Open", live: true });
    const out = renderSideList(viewState({ sessionFights: fights, live }), live);
    assert.ok(out.indexOf(`data-fight="live"`) < out.indexOf(`data-fight="0-0"`));
    const far = renderSideList(
      viewState({ sessionFights: fights, live, rowViews: { fights: { top: 58 * 20_000, bottom: 58 * 20_010, stride: 58, gap: 6 } } }),
      live,
    );
    assert.ok(far.includes(`data-fight="0-19999"`) && !far.includes(`data-fight="live"`));
  });
});
