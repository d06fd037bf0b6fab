import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { ready } from "../../analysis/index.ts";
import type { StoredFight, SummaryRow } from "../../analysis/types.ts";
import { applyRezov, createOverlayState, cycleMetric, restoreView, type OverlayState } from "../state.ts";
import { overlayMarkup } from "../render.ts";

await ready();

function row(name: string, damage: number, healing = 0): SummaryRow {
  return {
    key: `@${name}`, name, kind: "player",
    damage, dps: damage / 10, healing, hps: healing / 10, overheal: 0,
    taken: 0, dtps: 0, threat: 0, tps: 0, deaths: 0, critRate: 0,
  };
}

function fight(rows: SummaryRow[], fields: Partial<StoredFight> = {}): StoredFight {
  return {
    id: "0-1", name: "Vorrkh the Unbroken", isBoss: true, owner: "Me", startedAt: 1, durationMs: 95_000,
    rows, deaths: [], abilities: {}, timeline: [], live: false, ...fields,
  };
}

const rowNames = (html: string) => [...html.matchAll(/<span class="ov-name">([^<]*)<\/span>/g)].map((m) => m[1]);

describe("overlay metric", () => {
  test("follows the setting only when the setting changes", () => {
    const s = createOverlayState();
    const steps: [string, (s: OverlayState) => void, string][] = [
      ["first event sets the metric", (x) => applyRezov(x, { metric: "healing", opacity: 0.5 }), "healing"],
      ["a click moves on", (x) => cycleMetric(x), "taken"],
      ["the same setting keeps the pick", (x) => applyRezov(x, { metric: "healing", opacity: 0.5 }), "taken"],
      ["a new setting takes over", (x) => applyRezov(x, { metric: "threat", opacity: 0.5 }), "threat"],
      ["a click wraps to the first metric", (x) => cycleMetric(x), "damage"],
      ["going back to the first setting counts as a change", (x) => applyRezov(x, { metric: "healing", opacity: 0.5 }), "healing"],
    ];
    for (const [what, step, expected] of steps) {
      step(s);
      assert.equal(s.shownMetric, expected, what);
    }
    assert.equal(s.lastPayloadMetric, "healing");
  });

  test("the first event sets the metric even when it equals the initial one", () => {
    const s = createOverlayState();
    cycleMetric(s);
    applyRezov(s, { metric: "damage", opacity: 0.82 });
    assert.equal(s.shownMetric, "damage");
  });

  test("a restored pick survives the first event of the same setting, not a changed one", () => {
    const cases: { view: { metric: string; settingMetric: string | null }; setting: string; shown: string }[] = [
      { view: { metric: "healing", settingMetric: "damage" }, setting: "damage", shown: "healing" },
      { view: { metric: "healing", settingMetric: "damage" }, setting: "threat", shown: "threat" },
      { view: { metric: "taken", settingMetric: null }, setting: "damage", shown: "damage" },
      { view: { metric: "bogus", settingMetric: "damage" }, setting: "damage", shown: "damage" },
    ];
    for (const c of cases) {
      const s = createOverlayState();
      restoreView(s, c.view);
      applyRezov(s, { metric: c.setting, opacity: 0.82 });
      assert.equal(s.shownMetric, c.shown, JSON.stringify(c));
    }
  });
});

describe("overlayMarkup", () => {
  test("without a fight: waiting text, product name, no time", () => {
    const html = overlayMarkup(createOverlayState());
    assert.ok(html.includes(`<div class="ov-empty">Waiting for combat…</div>`));
    assert.ok(html.includes(`<span class="ov-title" data-kezo-drag-region>Kezo Rezov</span>`));
    assert.ok(html.includes(`<span class="ov-time" data-kezo-drag-region="deep"></span>`));
    assert.ok(html.includes(`<button class="ov-metric" title="Switch metric" data-kezo-drag-region="false">DPS</button>`));
  });

  test("a fight with nothing for the shown metric reads No data yet", () => {
    const s = createOverlayState();
    applyRezov(s, { fight: fight([row("Me", 100)]), metric: "healing", opacity: 0.82 });
    const html = overlayMarkup(s);
    assert.ok(html.includes(`<div class="ov-empty">No data yet</div>`));
    assert.ok(html.includes(`>HPS</button>`));
  });

  test("shows the top eight by total, widths against the top, the owner marked", () => {
    const rows = ["A", "B", "C", "D", "E", "F", "G", "Me", "I"].map((n, i) => row(n, 1000 - i * 100));
    const s = createOverlayState();
    applyRezov(s, { fight: fight(rows), metric: "damage", opacity: 0.82 });
    const html = overlayMarkup(s);
    assert.deepEqual(rowNames(html), ["A", "B", "C", "D", "E", "F", "G", "Me"]);
    assert.ok(html.includes(
      `<div class="ov-row me"><span class="ov-fill m-damage" style="width:30.0%"></span>` +
        `<span class="ov-rank">8</span><span class="ov-name">Me</span><span class="ov-val">30</span></div>`,
    ));
    assert.ok(html.includes(`<span class="ov-fill m-damage" style="width:100.0%"></span><span class="ov-rank">1</span>`));
  });

  test("an owner below the first eight gets no me row", () => {
    const rows = ["A", "B", "C", "D", "E", "F", "G", "H", "Me"].map((n, i) => row(n, 1000 - i * 100));
    const s = createOverlayState();
    applyRezov(s, { fight: fight(rows), metric: "damage", opacity: 0.82 });
    assert.ok(!overlayMarkup(s).includes("ov-row me"));
  });

  test("head: escaped fight name, clock, live dot; frame marks the lock", () => {
    const s = createOverlayState();
    applyRezov(s, { fight: fight([row("<Me>", 5)], { name: `A & "B"`, live: true }), metric: "damage", opacity: 0.3 });
    s.locked = true;
    const html = overlayMarkup(s);
    assert.ok(html.startsWith(`<div class="ov locked">`));
    assert.ok(html.includes(`<span class="ov-title" data-kezo-drag-region>A &amp; &quot;B&quot;</span>`));
    assert.ok(html.includes(`data-kezo-drag-region="deep">1:35<span class="live-dot"></span></span>`));
    assert.deepEqual(rowNames(html), ["&lt;Me&gt;"]);
    assert.match(html, /<span class="ov-lock" aria-label="Locked"><svg/, "a padlock shows the lock");
    s.locked = false;
    assert.doesNotMatch(overlayMarkup(s), /ov-lock/);
  });
});
