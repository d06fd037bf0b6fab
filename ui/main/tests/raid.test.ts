// The raid detail in the main window: kill or wipe and pulls in the list and the head, the
// timeline that follows the picked actor with its values under the pointer, death recaps, healer,
// mitigation and target tables, and fights stored before any of it existed.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { generateDemoLog, loadHistory, parseLog, ready, toStored } from "../../analysis/index.ts";
import type { StoredFight } from "../../analysis/types.ts";
import type { StorageLike } from "../../analysis/storage.ts";
import { timelineSvg, secondAtX } from "../chart.ts";
import { MainWindowController, type PageEnv, type PageServices } from "../controller.ts";
import type { HostBridge } from "../host_bridge.ts";
import { createModel } from "../model.ts";
import { renderPage, type PageProps } from "../page.ts";
import { renderFightButton, renderFightView, renderSideList } from "../views/index.ts";
import { renderDeathsCard } from "../views/deathsCard.ts";
import { renderTanksCard, renderTargetsCard } from "../views/detailCards.ts";
import { followedActor } from "../views/timelineCard.ts";
import { groupByEncounter } from "../../shared/pulls.ts";
import { fight, part, row, viewState } from "./view_fixtures.ts";

await ready();

// Two pulls of the demo's boss in one log: both wipes, pulls 1 and 2, each with Oona Fel's death.
const session = parseLog(generateDemoLog() + generateDemoLog({ startClock: "22:00:00" }));
const [first, second] = session.fights.map((f) => toStored(f, undefined, "demo")) as [StoredFight, StoredFight];
session.dispose();

const text = (html: string) => html.replace(/<[^>]*>/g, "");

describe("kill or wipe and pulls", () => {
  test("the list entry and the head carry the outcome and the pull", () => {
    const button = renderFightButton(second, false);
    // The outcome leads the second line; the name stays the name alone.
    assert.ok(button.includes(`◆</span> Vorrkh the Unbroken</span><span class="fight-meta"><span class="outcome wipe">Wipe</span> Pull 2 · 3:00 · `), button);
    const trash = (n: number) => /<span class="fight-meta">([^<]*)</.exec(renderFightButton(fight({ pull: n, durationMs: 1000 }), false))![1];
    assert.deepEqual([trash(1), trash(2)], ["0:01", "Pull 2 · 0:01"], "trash pulled once is not numbered");
    const kill = renderFightButton({ ...first, outcome: "kill" }, false);
    assert.ok(kill.includes(`<span class="outcome kill">Kill</span>`));
    const head = renderFightView(viewState(), second);
    assert.ok(head.includes(`<div class="eyebrow">Boss encounter · Hollow Spire 8 Player Master · Pull 2<span class="outcome wipe">Wipe</span></div>`), head);
  });

  const pull = (id: string, n: number, fields: Partial<StoredFight> = {}) =>
    fight({ id, name: "Nefra, Who Bars the Way", isBoss: true, area: "Dxun", source: "combat_a.txt", pull: n, ...fields });

  test("groups: per log, area and name, in list order; the core's best pull among the ended ones", () => {
    const list = [
      pull("live", 4, { live: true, durationMs: 900_000 }),
      pull("p3", 3, { outcome: "kill", durationMs: 300_000 }),
      fight({ id: "trash", name: "Guard", pull: 1, source: "combat_a.txt" }),
      pull("p2", 2, { outcome: "kill", durationMs: 280_000 }),
      pull("p1", 1, { outcome: "wipe", durationMs: 100_000 }),
      pull("other-night", 1, { source: "combat_b.txt", outcome: "wipe" }),
      fight({ id: "old", name: "Nefra, Who Bars the Way", isBoss: true, area: "Dxun", source: "combat_a.txt" }),
    ];
    const groups = groupByEncounter(list);
    assert.deepEqual(
      groups.map((g) => [g.fights.map((f) => f.id), g.best]),
      [
        [["live", "p3", "p2", "p1"], 2],
        [["trash"], -1],
        [["other-night"], -1],
        [["old"], -1],
      ],
    );
    // Trash pulled twice is gathered, but no pull of it is the best.
    const trash = groupByEncounter([fight({ id: "a", pull: 2, source: "x" }), fight({ id: "b", pull: 1, source: "x" })]);
    assert.deepEqual(trash.map((g) => [g.fights.length, g.best]), [[2, -1]]);
  });

  test("the side list groups on request, names pulls by number and marks the best", () => {
    const sessionFights = [pull("p2", 2, { outcome: "kill", durationMs: 280_000 }), pull("p1", 1, { outcome: "wipe" })];
    const flat = renderSideList(viewState({ sessionFights }), null);
    assert.ok(flat.includes(`data-act="group-pulls" aria-pressed="false">Group pulls by encounter</button>`));
    const grouped = renderSideList(viewState({ sessionFights, groupPulls: true }), sessionFights[0]!);
    assert.ok(grouped.includes(`aria-pressed="true">List every fight</button>`));
    const group = part(grouped, `class="pull-group"`, "aside");
    assert.match(text(group), /^class="pull-group">◆ Nefra, Who Bars the Way2 pulls · 1 kill · best: pull 2Pull 2/);
    assert.ok(group.includes(`<button class="fight active pull" data-fight="p2"><span class="fight-name">Pull 2</span><span class="fight-meta"><span class="outcome kill">Kill</span><span class="best" title="Best pull">★ best</span> 4:40</span>`), group);
    assert.ok(group.includes(`<button class="fight pull" data-fight="p1"><span class="fight-name">Pull 1</span><span class="fight-meta"><span class="outcome wipe">Wipe</span> 1:00</span>`));
    // Nothing to gather: no switch; the open fight counts as a pull of its encounter.
    assert.ok(!renderSideList(viewState({ sessionFights: [first] }), null).includes("group-pulls"));
    const live = pull("live", 2, { live: true });
    assert.ok(renderSideList(viewState({ sessionFights: [sessionFights[1]!], live }), live).includes("group-pulls"));
    assert.ok(!renderSideList(viewState({ view: "history", history: [sessionFights[1]!], live }), null).includes("group-pulls"));
  });
});

describe("the timeline follows the picked actor", () => {
  test("the owner by default, another actor when picked, the owner again for an unknown pick", () => {
    const mira = first.rows.find((r) => r.name === "Mira Quell")!;
    assert.equal(followedActor(first, null, null).points, first.timeline);
    const hers = followedActor(first, mira.key, null);
    assert.equal(hers.name, "Mira Quell");
    assert.equal(hers.points.length, first.timeline.length);
    assert.equal(hers.points.reduce((s, p) => s + p.healing, 0), mira.healing);
    assert.equal(followedActor(first, mira.key, null).points, hers.points, "decoded once per fight");
    assert.deepEqual(followedActor(first, "nobody", null).name, first.owner);

    const view = renderFightView(viewState({ selectedActor: mira.key }), first);
    assert.ok(view.includes(`<h2>Timeline<span class="muted"> · Mira Quell, 5 s average</span></h2>`));
  });

  test("a fight stored without per-actor seconds shows the owner's and says so", () => {
    const old = { ...first };
    delete old.actorTimelines;
    const mira = first.rows.find((r) => r.name === "Mira Quell")!;
    const view = renderFightView(viewState({ selectedActor: mira.key }), old);
    assert.ok(view.includes(`· ${first.owner}, 5 s average`));
    assert.ok(view.includes(`No seconds kept for Mira Quell in this fight`));
  });

  test("values under the pointer: the second's 5 s averages, a cursor with a dot per curve", () => {
    const points = [0, 10, 20, 30, 40, 50, 60].map((d) => ({ damage: d, healing: 0, taken: d * 100, groupDamage: d }));
    const f = fight({ owner: "Me", rows: [row("Me")], timeline: points });
    const out = renderFightView(viewState({ timelinePointer: 6, timelineWidth: 636 }), f);
    // Seconds 2..6: damage 40/s on average, taken 4,000/s.
    assert.ok(out.includes(`<div class="readout" style="right:2.83%"><b>0:06</b><span class="ro-dmg">Damage 40/s</span><span class="ro-heal">Healing 0/s</span><span class="ro-taken">Taken 4,000/s</span></div>`), out);
    assert.match(out, /<g class="cursor"><line x1="618\.0" y1="18" x2="618\.0" y2="192"\/><circle class="dot dmg"/);
    const early = renderFightView(viewState({ timelinePointer: 0, timelineWidth: 636 }), f);
    assert.ok(early.includes(`<div class="readout" style="left:2.83%"><b>0:00</b>`));
    assert.ok(!renderFightView(viewState({ timelinePointer: 99 }), f).includes("readout"), "past the end");
  });

  test("damage taken has its own scale, labelled on the right", () => {
    const svg = timelineSvg([{ damage: 100, healing: 0, taken: 10_000, groupDamage: 0 }, { damage: 100, healing: 0, taken: 10_000, groupDamage: 0 }], [], 900, 200);
    const left = [...svg.matchAll(/<text class="axis" x="22" y="[^"]+">([^<]*)<\/text>/g)].map((m) => m[1]);
    const right = [...svg.matchAll(/<text class="axis taken-axis" x="878" y="[^"]+">([^<]*)<\/text>/g)].map((m) => m[1]);
    assert.deepEqual(left, ["28/s", "55/s", "83/s"]);
    assert.deepEqual(right, ["2,750/s", "5,500/s", "8,250/s"]);
    // Both lines stand at the same height: each reaches 1/1.1 of its own scale.
    const y = (cls: string) => /d="M18\.0,([\d.]+)L/.exec(part(svg, `class="ln ${cls}"`, "svg"))![1];
    assert.equal(y("dmg"), y("taken"));
  });

  const xs: [number, number | null][] = [[0, 0], [18, 0], [240, 1], [450, 2], [882, 4], [900, 4], [-1, null], [901, null], [NaN, null]];
  for (const [x, second] of xs) {
    test(`the pointer at ${x} of 900 px over 5 points is second ${second}`, () => {
      assert.equal(secondAtX(x, 5, 900), second);
    });
  }
});

describe("death recaps", () => {
  const oona = first.deaths.findIndex((d) => d.name === "Oona Fel");

  test("deaths with recaps are buttons; the picked one opens its recap, killing blow last", () => {
    assert.ok(oona >= 0);
    const closed = renderDeathsCard(first, null);
    assert.ok(closed.includes(`<button class="death-pick" data-death="${oona}" title="Show the last blows"><b class="death-at">`));
    assert.ok(!closed.includes(`class="recap"`));
    const open = renderDeathsCard(first, oona);
    assert.ok(open.includes(`<button class="death-pick on" data-death="${oona}"`));
    const recap = first.recaps![oona]!;
    const rows = [...open.matchAll(/<tr class="(rc-heal|rc-dmg)"><td>−([\d.]+) s<\/td><td class="rc-source">([^<]*)<\/td><td class="rc-ability">([^<]*)/g)];
    assert.equal(rows.length, recap.length);
    for (const r of rows) assert.ok(Number(r[2]) <= 10);
    const last = rows.at(-1)!;
    assert.deepEqual([last[1], last[3], last[4]], ["rc-dmg", "Vorrkh the Unbroken", "Collapse Point"]);
    assert.ok(open.includes(`<th>Health after</th>`));
    assert.match(open, /<td>0<\/td><\/tr><\/tbody>/, "health after the killing blow");
    assert.ok(rows.some((r) => r[1] === "rc-heal"));
  });

  test("the timeline marks pickable deaths with a wide strip; a fight without recaps has none", () => {
    const view = renderFightView(viewState({ selectedDeath: oona }), first);
    assert.ok(view.includes(`<rect class="death-hit on" data-death="${oona}"`));
    const old = { ...first };
    delete old.recaps;
    const plain = renderFightView(viewState({ selectedDeath: oona }), old);
    assert.ok(!plain.includes("death-hit"));
    assert.ok(plain.includes(`<ul class="deaths"><li><b class="death-at">`));
    assert.ok(!plain.includes(`class="recap"`));
  });

  test("an empty recap says nothing reached the actor", () => {
    const f = fight({ deaths: [{ at: 1000, name: "Dax" }], recaps: [[]] });
    assert.ok(renderDeathsCard(f, 0).includes(`Nothing reached Dax in the last 10 seconds.`));
    assert.equal(renderDeathsCard(f, 5).includes(`class="recap"`), false, "a pick past the list");
  });
});

describe("healers, mitigation and targets", () => {
  test("healing tab: raw, effective and overheal per healer in the meter's order", () => {
    const view = renderFightView(viewState({ selectedMetric: "healing" }), first);
    const card = part(view, `class="card healers-card"`, "section");
    const rows = [...card.matchAll(/<tr><td>([^<]*)<\/td><td>([^<]*)<\/td><td>([^<]*)<\/td><td>([^<]*)<\/td><td>([^<]*)<\/td><\/tr>/g)];
    assert.deepEqual(rows.slice(0, 2).map((r) => r[1]).sort(), ["Mira Quell", "Sefi Dorne"]);
    for (const r of rows) assert.match(r[5]!, /^(\d+\.\d%|–)$/);
    assert.ok(!renderFightView(viewState({ selectedMetric: "damage" }), first).includes("healers-card"));
  });

  test("damage-taken tab: absorbed and the shares of each mitigation", () => {
    const card = renderTanksCard(first);
    assert.ok(card.includes(`<th>Miss</th><th>Dodge</th><th>Parry</th><th>Deflect</th><th>Resist</th><th>Shield</th>`));
    assert.ok(card.includes(`<tr><td>Dax Kerrin</td>`));
    const f = fight({
      rows: [row("Tank", { key: "t", taken: 900 })],
      tanks: [{ key: "t", absorbed: 1234, attacks: 8, miss: 0.125, dodge: 0.25, parry: 0, deflect: 0, resist: 0, shield: 0.5 }],
    });
    assert.ok(renderTanksCard(f).includes(`<tr><td>Tank</td><td>900</td><td>1,234</td><td>8</td><td>12.5%</td><td>25.0%</td><td>–</td><td>–</td><td>–</td><td>50.0%</td></tr>`));
  });

  test("targets of the inspected actor, the boss apart from the adds", () => {
    const f = fight({
      rows: [row("Me", { key: "me", damage: 1000 })],
      targetDamage: {
        me: [
          { name: "Add <1>", damage: 600, boss: false },
          { name: "Boss", damage: 300, boss: true },
          { name: "Add 2", damage: 100, boss: false },
        ],
      },
    });
    const card = renderTargetsCard(f, "me");
    assert.match(text(card), /Boss · 300Boss30030\.0%Adds · 700Add &lt;1&gt;60060\.0%Add 210010\.0%/);
    assert.ok(card.includes("Add &lt;1&gt;"));
    assert.equal(renderTargetsCard(f, "constructor"), "");
    assert.equal(renderTargetsCard(fight(), "me"), "");
  });
});

class Store implements StorageLike {
  values = new Map<string, string>();
  getItem = (k: string) => this.values.get(k) ?? null;
  setItem = (k: string, v: string) => void this.values.set(k, v);
  removeItem = (k: string) => void this.values.delete(k);
}

function controller(history: StoredFight[]): { c: MainWindowController; pages: string[] } {
  const pages: string[] = [];
  const env: PageEnv = {
    now: () => 0,
    monotonicNow: () => 0,
    setInterval: () => 0,
    clearInterval: () => undefined,
    setTimeout: () => 0,
    // Renders happen when the test calls render().
    requestFrame: () => 0,
    search: "",
    paint: () => 900,
  };
  const services = {} as PageServices;
  const host = {} as HostBridge;
  const model = createModel({ overlayMetric: "damage", overlayOpacity: 0.8, minFightSeconds: 0 }, history, { view: "history" });
  const c = new MainWindowController({
    model,
    host,
    shell: null,
    env,
    services,
    renderPage: (props: PageProps, shown) => {
      const page = renderPage(props, shown);
      pages.push(page);
      return page;
    },
  });
  return { c, pages };
}

describe("history written before the detail existed", () => {
  const older =
    '[{"id":"0-1","name":"Nefra, Who Bars the Way","isBoss":true,"area":"Dxun","owner":"Dax","startedAt":1,"durationMs":3000,' +
    '"rows":[{"key":"Dax","name":"Dax","kind":"player","damage":5,"dps":2.5,"healing":40,"hps":20,"overheal":0.5,' +
    '"taken":3,"dtps":1.5,"threat":0,"tps":0,"deaths":1,"critRate":0},' +
    '{"key":"Mo","name":"Mo","kind":"player","damage":9,"dps":3,"healing":0,"hps":0,"overheal":0,' +
    '"taken":0,"dtps":0,"threat":0,"tps":0,"deaths":0,"critRate":0}],"deaths":[{"at":2000,"name":"Dax","killedBy":"Nefra"}],' +
    '"abilities":{},"timeline":[{"damage":5,"healing":0,"taken":0,"groupDamage":5},' +
    '{"damage":0,"healing":40,"taken":3,"groupDamage":9},{"damage":0,"healing":0,"taken":0,"groupDamage":0}],"live":false}]';

  test("loads and every view shows what the fight has, whatever is picked", async () => {
    const store = new Store();
    store.setItem("kezo.history.v1", older);
    const history = loadHistory(store);
    assert.equal(history.length, 1);
    // Its log had no date: the entry shows no start time, as it did before.
    for (const view of ["session", "history"] as const) {
      assert.ok(renderFightButton(history[0]!, false, view).includes(`<span class="fight-meta">0:03 · 3 dps</span>`), view);
    }
    const { c, pages } = controller(history);
    await c.click({ fight: "0-1" });
    c.render();
    let page = pages.at(-1)!;
    assert.ok(page.includes(`<span class="fight-name"><span class="boss" title="Boss">◆</span> Nefra, Who Bars the Way</span>`));
    assert.ok(!page.includes(`class="outcome`) && !page.includes("Pull "), "no outcome or pull to show");
    assert.ok(page.includes(`<ul class="deaths"><li><b class="death-at">0:02</b> Dax<span class="muted"> — Nefra</span></li></ul>`));

    // Picks that find no detail in the fight fall back to what it has.
    await c.click({ death: "0" });
    await c.click({ actor: "Mo" });
    c.pointTimeline(450);
    for (const metric of ["healing", "taken", "damage", "threat"]) {
      await c.click({ metric });
      c.render();
      page = pages.at(-1)!;
      assert.ok(page.includes(`· Dax, 5 s average`), metric);
      assert.ok(page.includes(`No seconds kept for Mo in this fight`));
      assert.ok(page.includes(`<div class="readout" style="left:50.00%"><b>0:01</b>`));
      assert.ok(!/healers-card|tanks-card|targets-card|class="recap"/.test(page), metric);
    }
    c.pointTimeline(null);
    c.render();
    assert.ok(!pages.at(-1)!.includes("readout"));
  });

  test("a death picked in one fight is forgotten when another fight is picked", async () => {
    const { c } = controller([second, first]);
    await c.click({ death: "0" });
    assert.equal(c.model.selectedDeath, 0);
    await c.click({ death: "x" });
    assert.equal(c.model.selectedDeath, null);
    await c.click({ death: "0" });
    await c.click({ fight: first.id });
    assert.equal(c.model.selectedDeath, null);
    await c.click({ death: "0" });
    await c.click({ act: "close-recap" });
    assert.equal(c.model.selectedDeath, null);
    await c.click({ death: "0" });
    await c.click({ act: "settings" });
    c.key("Escape");
    assert.deepEqual([c.model.settingsOpen, c.model.selectedDeath], [false, 0], "Escape closes the dialog first");
    c.key("Escape");
    assert.equal(c.model.selectedDeath, null);
    await c.click({ act: "group-pulls" });
    assert.equal(c.model.groupPulls, true);
  });
});
