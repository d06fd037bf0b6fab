import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { ready } from "../../analysis/index.ts";
import type { MetricId, StoredFight } from "../../analysis/types.ts";
import {
  inspectedActor,
  renderEmptyView,
  renderFightButton,
  renderFightView,
  renderHeader,
  renderKpi,
  renderSettingsDialog,
  renderSideList,
  youRow,
} from "../views/index.ts";
import { rankMetric } from "../../analysis/index.ts";
import { ability, abilities, fight, part, row, viewState } from "./view_fixtures.ts";

await ready();

const me = row("Me", {
  key: "@me",
  damage: 6000, dps: 100, healing: 1200, hps: 20, overheal: 0.25,
  taken: 300, dtps: 5, threat: 9000, tps: 150, critRate: 0.3456,
});
const kira = row("Kira", { key: "@kira/c", kind: "companion", damage: 3000, dps: 50, healing: 4000, hps: 66, deaths: 2 });
const tank = row("Tank", { key: "@tank", damage: 1000, dps: 17, taken: 9000, dtps: 150, threat: 20000, tps: 333, deaths: 1 });

/** A finished three-actor fight owned by "Me", with abilities for Me and Kira only. */
const pull: StoredFight = fight({
  id: "1700000000000-5000",
  name: "Dread Master Brontes",
  isBoss: true,
  area: "Dread Fortress",
  owner: "Me",
  rows: [me, kira, tank],
  abilities: {
    "@me": abilities({
      damage: [
        ability("Saber Strike", 4000, { hits: 8, crits: 2, misses: 2, max: 900 }),
        ability("Force Scream", 2000, { hits: 0, crits: 0, misses: 0, max: 0 }),
      ],
      healing: [ability("Medpac", 1200, { hits: 3, crits: 1 })],
    }),
    "@kira/c": abilities({ damage: [ability("Slash", 3000)] }),
  },
  deaths: [{ at: 12_000, name: "Tank", killedBy: "Brontes" }],
});

describe("renderFightView", () => {
  test("KPI tiles describe the you row; without any row there are none but the meter stays", () => {
    const withRows = renderFightView(viewState(), pull);
    const tiles = [...withRows.matchAll(/<div class="kpi (k-[a-z]+)">/g)].map((m) => m[1]);
    assert.deepEqual(tiles, ["k-dmg", "k-heal", "k-taken", "k-threat", "k-crit"]);
    assert.ok(withRows.includes(renderKpi("Your DPS", 100, 6000, "k-dmg")));
    assert.ok(withRows.includes(`<div class="kpi-value">150</div><div class="kpi-sub">9,000 total</div>`));
    assert.ok(withRows.includes(`<div class="kpi-value">34.6%</div><div class="kpi-sub">25% overheal</div>`));

    const noRows = renderFightView(viewState(), fight({ owner: "Me" }));
    assert.ok(!noRows.includes(`class="kpi `));
    assert.ok(noRows.includes(`class="card rezov"`));
    assert.ok(noRows.includes("Nothing recorded for this metric."));
  });

  test("the crit tile leaves its second line empty without overheal", () => {
    const out = renderFightView(viewState(), fight({ owner: "Me", rows: [row("Me", { damage: 1, dps: 1 })] }));
    assert.ok(out.includes(`<div class="kpi-value">0.0%</div><div class="kpi-sub"></div>`));
  });

  const youCases: [string, StoredFight, string | null, string | undefined][] = [
    ["the fight's owner", fight({ owner: "Tank", rows: [me, tank] }), "Me", "Tank"],
    ["the log owner when the fight has none", fight({ rows: [me, tank] }), "Tank", "Tank"],
    ["a companion never counts as you", fight({ owner: "Kira", rows: [me, kira] }), null, "Me"],
    ["the top row when the owner dealt nothing", fight({ owner: "Ghost", rows: [tank, me] }), null, "Tank"],
    ["nobody without rows", fight({ owner: "Me" }), "Me", undefined],
  ];
  for (const [what, f, ownerName, expected] of youCases) {
    test(`you row: ${what}`, () => {
      assert.equal(youRow(f, ownerName)?.name, expected);
    });
  }

  const inspectCases: [string, StoredFight, string | null, MetricId, string | null][] = [
    ["the pick while the fight has its abilities", pull, "@kira/c", "damage", "@kira/c"],
    ["the pick even when it has no list for the metric", pull, "@kira/c", "healing", "@kira/c"],
    ["you when the pick is unknown to the fight", pull, "@someone-else", "damage", "@me"],
    ["the top entry when you are not on the meter", fight({ owner: "Me", rows: [row("Me", { key: "@me" }), tank] }), null, "taken", "@tank"],
    ["you when the meter is empty", fight({ owner: "Me", rows: [row("Me", { key: "@me" })] }), null, "healing", "@me"],
    ["nobody without rows", fight(), null, "damage", null],
  ];
  for (const [what, f, picked, metric, expected] of inspectCases) {
    test(`inspected actor: ${what}`, () => {
      const you = youRow(f, null);
      assert.equal(inspectedActor(f, picked, you, rankMetric(f, metric)), expected);
    });
  }

  const abilityCases: [MetricId, string | null, string, string[]][] = [
    ["threat", null, "Me · damage", ["Saber Strike", "Force Scream"]],
    ["damage", "@kira/c", "Kira · damage", ["Slash"]],
    ["healing", null, "Me · healing", ["Medpac"]],
    ["healing", "@kira/c", "Kira · healing", []],
    ["taken", "@me", "Me · damage taken", []],
  ];
  for (const [metric, picked, heading, names] of abilityCases) {
    test(`abilities card for ${metric}${picked ? ` with ${picked} picked` : ""}`, () => {
      const out = renderFightView(viewState({ selectedMetric: metric, selectedActor: picked }), pull);
      const card = part(out, `class="card abilities-card"`, "section");
      assert.ok(card.includes(`<h2>Abilities<span class="muted"> · ${heading}</span></h2>`), card);
      const listed = [...card.matchAll(/<span class="ab-text">([^<]*)<\/span>/g)].map((m) => m[1]);
      assert.deepEqual(listed, names);
      assert.equal(card.includes("No abilities for this metric."), names.length === 0);
    });
  }

  test("ability columns: attempts, averages, shares and dashes where a rate has no base", () => {
    const card = part(renderFightView(viewState(), pull), `class="card abilities-card"`, "section");
    assert.ok(card.includes(
      `<span class="ab-bar" style="width:100.0%"></span><span class="ab-text">Saber Strike</span></td>` +
        `<td>4,000</td><td>66.7%</td><td>10</td><td>500</td><td>900</td><td>25%</td><td>20%</td>`,
    ), card);
    assert.ok(card.includes(
      `<span class="ab-bar" style="width:50.0%"></span><span class="ab-text">Force Scream</span></td>` +
        `<td>2,000</td><td>33.3%</td><td>0</td><td>–</td><td>0</td><td>–</td><td>–</td>`,
    ), card);
  });

  test("bars: width against the top, share of the sum, rank, tags, deaths and the inspected mark", () => {
    const out = renderFightView(viewState({ selectedMetric: "healing", selectedActor: "@kira/c" }), pull);
    const bars = [...out.matchAll(/<button class="(bar[^"]*)" data-actor="([^"]*)">(.*?)<\/button>/g)];
    assert.deepEqual(bars.map((b) => [b[1], b[2]]), [
      ["bar sel companion", "@kira/c"],
      ["bar player", "@me"],
    ]);
    assert.ok(bars[0]![3]!.includes(`style="width:100.0%;animation-delay:0ms"`));
    assert.ok(bars[0]![3]!.includes(`<span class="tag">companion</span><span class="dead" title="2 death(s)">✕2</span>`));
    assert.ok(bars[0]![3]!.includes(`<span class="rate">66</span><span class="total">4,000 · 77%</span>`));
    assert.ok(bars[1]![3]!.includes(`style="width:30.0%;animation-delay:40ms"`));
    assert.ok(bars[1]![3]!.includes(`<span class="rank">2</span>`));
    assert.ok(bars[1]![3]!.includes(`<span class="total">1,200 · 23%</span>`));

    const threat = renderFightView(viewState({ selectedMetric: "threat" }), pull);
    assert.ok(threat.includes(`<span class="dead" title="1 death(s)">✕</span>`));
  });

  test("bars animate only when the fight or the metric changed since the last render", () => {
    const fresh = renderFightView(viewState({ lastBarsKey: "1700000000000-5000|damage", selectedMetric: "healing" }), pull);
    const same = renderFightView(viewState({ lastBarsKey: "1700000000000-5000|healing", selectedMetric: "healing" }), pull);
    assert.ok(fresh.includes(`<div class="bars m-healing anim">`));
    assert.ok(same.includes(`<div class="bars m-healing">`));
  });

  test("tabs follow METRICS with the selected one on, and the rate heading names its rate", () => {
    const out = renderFightView(viewState({ selectedMetric: "taken" }), pull);
    const tabs = [...out.matchAll(/<button class="tab (t-[a-z]+)( on)?" data-metric="([a-z]+)">([^<]*)<\/button>/g)];
    assert.deepEqual(tabs.map((t) => [t[1], Boolean(t[2]), t[3], t[4]]), [
      ["t-damage", false, "damage", "Damage"],
      ["t-healing", false, "healing", "Healing"],
      ["t-taken", true, "taken", "Damage taken"],
      ["t-threat", false, "threat", "Threat"],
    ]);
    assert.ok(out.includes(`<span class="muted">DTPS · total · share</span>`));
  });

  const eyebrows: [string, Partial<StoredFight>, string][] = [
    ["live", { live: true, isBoss: true }, `<span class="live-dot"></span>In combat · Dread Fortress`],
    ["boss", { live: false }, `Boss encounter · Dread Fortress`],
    ["plain, no area", { isBoss: false, area: undefined }, `Encounter`],
  ];
  for (const [what, fields, text] of eyebrows) {
    test(`eyebrow of a ${what} fight`, () => {
      const f = { ...pull, ...fields };
      if (fields.area === undefined && "area" in fields) delete f.area;
      assert.ok(renderFightView(viewState(), f).includes(`<div class="eyebrow">${text}</div>`));
    });
  }

  test("head, timeline heading, chart size and deaths card", () => {
    const out = renderFightView(viewState({ timelineWidth: 777 }), { ...pull, durationMs: 61_500 });
    assert.ok(out.includes(`<h1>Dread Master Brontes</h1></div><div class="clock">1:02</div>`));
    assert.match(out, /data-act="copy" title="Copy a short summary for chat"><svg [^]*?<\/svg> Copy summary<\/button>/);
    assert.ok(out.includes(`data-act="csv">⤓ Export CSV</button>`));
    assert.ok(out.includes(`<h2>Timeline<span class="muted"> · Me, 5 s average</span></h2>`));
    assert.ok(out.includes(`Timeline appears once the fight runs`));
    const charted = renderFightView(viewState({ timelineWidth: 777 }), {
      ...pull,
      timeline: [{ damage: 1, healing: 0, taken: 0, groupDamage: 1 }, { damage: 2, healing: 0, taken: 0, groupDamage: 2 }],
    });
    assert.ok(charted.includes(`viewBox="0 0 777 210"`));
    assert.ok(out.includes(`<li><b class="death-at">0:12</b> Tank<span class="muted"> — Brontes</span></li>`));
    assert.ok(!renderFightView(viewState(), { ...pull, deaths: [] }).includes("deaths-card"));
  });

  test("the timeline heading falls back to the log owner, then to 'you'", () => {
    const anon = { ...pull };
    delete anon.owner;
    assert.ok(renderFightView(viewState({ ownerName: "Logger" }), anon).includes(" · Logger, 5 s average"));
    assert.ok(renderFightView(viewState(), anon).includes(" · you, 5 s average"));
  });

  test("names with markup characters appear literally everywhere", () => {
    const evil = `<img src=x onerror="alert('x')">&amp;`;
    const escaped = `&lt;img src=x onerror=&quot;alert(&#39;x&#39;)&quot;&gt;&amp;amp;`;
    const f = fight({
      id: `"><b>`,
      name: evil,
      area: evil,
      owner: evil,
      rows: [row(evil, { key: `@${evil}`, damage: 10, dps: 1 })],
      abilities: { [`@${evil}`]: abilities({ damage: [ability(evil, 10)] }) },
      deaths: [{ at: 0, name: evil, killedBy: evil }],
    });
    const out =
      renderFightView(viewState(), f) +
      renderFightButton(f, true) +
      renderHeader(viewState({ ownerName: evil, status: { kind: "error", text: evil } }));
    assert.ok(!out.includes("<img src=x"), "raw markup leaked");
    assert.ok(!out.includes(`"><b>`), "raw attribute text leaked");
    // fight name, area, actor name, ability, death name and killer, owner in the timeline, owner and status in the header
    assert.ok(out.split(escaped).length - 1 >= 9);
    assert.ok(out.includes(`data-actor="@${escaped}"`));
    assert.ok(out.includes(`data-fight="&quot;&gt;&lt;b&gt;"`));
  });
});

describe("renderHeader", () => {
  const acts = (html: string) => [...html.matchAll(/data-act="([a-z-]+)"/g)].map((m) => m[1]);
  const cases: [string, Parameters<typeof viewState>[0], (string | undefined)[]][] = [
    ["web preview", { inShell: false, overlayVisible: true }, ["demo", "settings"]],
    ["shell, overlay hidden", { inShell: true }, ["live", "open", "demo", "overlay", "settings"]],
    ["shell, overlay shown", { inShell: true, overlayVisible: true }, ["live", "open", "demo", "overlay", "lock", "settings"]],
  ];
  for (const [what, fields, expected] of cases) {
    test(`buttons: ${what}`, () => {
      assert.deepEqual(acts(renderHeader(viewState(fields))), expected);
    });
  }

  test("overlay and lock buttons show their state", () => {
    const unlocked = renderHeader(viewState({ inShell: true, overlayVisible: true }));
    const locked = renderHeader(viewState({ inShell: true, overlayVisible: true, overlayLocked: true }));
    assert.ok(unlocked.includes(`title="Show the in-game overlay" class="on">▣ Overlay</button>`));
    assert.match(unlocked, /title="Locked overlays let clicks pass through to the game"><svg [^]*?<\/svg> Unlocked<\/button>/);
    assert.match(locked, /title="Locked overlays let clicks pass through to the game" class="on"><svg [^]*?<\/svg> Locked<\/button>/);
    assert.ok(renderHeader(viewState({ inShell: true })).includes(`title="Show the in-game overlay">▣ Overlay</button>`));
  });

  test("status carries its kind, and the owner after a middle dot", () => {
    const out = renderHeader(viewState({ status: { kind: "live", text: "Watching combat_1.txt" }, ownerName: "Me" }));
    assert.ok(out.includes(
      `<div class="status s-live"><span class="dot"></span><span class="status-text">Watching combat_1.txt</span>` +
        `<span class="status-owner"> · Me</span></div>`,
    ));
  });

  test("the status dot is marked for its pulse only while a fight is live", () => {
    const status = { kind: "live" as const, text: "Watching combat_1.txt" };
    assert.ok(renderHeader(viewState({ status })).includes(`<div class="status s-live"><span class="dot">`));
    assert.ok(renderHeader(viewState({ status, live: fight({ live: true }) })).includes(
      `<div class="status s-live in-fight"><span class="dot">`,
    ));
  });

  test("an update offer adds the banner after the header", () => {
    assert.ok(!renderHeader(viewState()).includes("banner"));
    const offer = { version: "1.1.0<", install: async () => undefined };
    const out = renderHeader(viewState({ updateOffer: offer }));
    assert.ok(out.endsWith(
      `</header><div class="banner">Kezo Rezov 1.1.0&lt; is available. ` +
        `<button class="primary small" data-act="update">Install &amp; restart</button></div>`,
    ));
  });
});

describe("renderSideList", () => {
  const live = fight({ id: "0-900", name: "Live one", live: true });
  const older = fight({ id: "0-100", name: "Older" });
  const saved = fight({ id: "1-1", name: "Saved", startedAt: Date.UTC(2024, 0, 5, 18, 30) });
  const entries = (html: string) =>
    [...html.matchAll(/<button class="(fight[^"]*)" data-fight="([^"]*)">/g)].map((m) => `${m[2]}:${m[1]}`);

  const cases: [string, Parameters<typeof viewState>[0], StoredFight | null, string[]][] = [
    ["the live fight leads the session list", { live, sessionFights: [older] }, live, ["0-900:fight active live", "0-100:fight"]],
    ["a picked older fight is active, the live one is not", { live, sessionFights: [older] }, older, ["0-900:fight live", "0-100:fight active"]],
    ["a session entry is not active while its live twin is shown", { sessionFights: [{ ...live, live: false }] }, live, ["0-900:fight"]],
    ["history lists the saved fights", { view: "history", history: [saved], sessionFights: [older] }, saved, ["1-1:fight active"]],
  ];
  for (const [what, fields, shown, expected] of cases) {
    test(what, () => {
      assert.deepEqual(entries(renderSideList(viewState(fields), shown)), expected);
    });
  }

  test("switch marks the current view and counts the history", () => {
    const out = renderSideList(viewState({ view: "history", history: [saved, older] }), null);
    assert.ok(out.includes(
      `<button data-view="session">This session</button><button data-view="history" class="on">History <b>2</b></button>`,
    ));
    assert.ok(out.endsWith(`<button class="link" data-act="clear-history">Clear history</button></aside>`));
  });

  const empties: [string, "session" | "history", string][] = [
    ["session", "session", "Fights appear here as soon as combat starts."],
    ["history", "history", "Finished fights from live sessions are saved here."],
  ];
  for (const [what, view, text] of empties) {
    test(`empty ${what} list explains itself, without a clear button`, () => {
      const out = renderSideList(viewState({ view }), null);
      assert.ok(out.includes(`<div class="fight-list"><p class="muted">${text}</p></div>`));
      assert.ok(!out.includes("clear-history"));
    });
  }
});

describe("renderFightButton", () => {
  const meta = (html: string) => /<span class="fight-meta">([^<]*)<\/span>/.exec(html)![1]!.split(" · ");

  test("a demo fight has no start time, only duration and the owner's rate", () => {
    const demo = fight({ startedAt: 5_000_000, durationMs: 180_000, owner: "Me", rows: [row("Top", { dps: 20_000 }), row("Me", { dps: 1234 })] });
    assert.deepEqual(meta(renderFightButton(demo, false)), ["3:00", "1,234 dps"]);
  });

  test("a dated fight shows its time, and in history its date too", () => {
    const dated = fight({ startedAt: Date.UTC(2024, 0, 5, 18, 30), undated: false, rows: [row("A", { dps: 10 })] });
    const session = meta(renderFightButton(dated, false, "session"));
    const history = meta(renderFightButton(dated, false, "history"));
    assert.equal(session.length, 3);
    assert.equal(history.length, 3);
    assert.ok(history[0]!.endsWith(session[0]!) && history[0]!.length > session[0]!.length);
    assert.equal(session[2], "10 dps");
  });

  test("without rows the meta line has no rate; boss and live marks", () => {
    const out = renderFightButton(fight({ isBoss: true, live: true, durationMs: 1000 }), true);
    assert.ok(out.startsWith(`<button class="fight active live" data-fight="0-1000">`));
    assert.ok(out.includes(`<span class="fight-name"><span class="boss" title="Boss">◆</span> Training Dummy</span>`));
    assert.ok(out.includes(`<span class="fight-meta">0:01</span><span class="live-dot" title="In combat"></span>`));
  });
});

describe("renderEmptyView and renderSettingsDialog", () => {
  test("the waiting view offers Open only inside the shell", () => {
    const preview = renderEmptyView(viewState());
    const shell = renderEmptyView(viewState({ inShell: true }));
    assert.ok(preview.includes(`<button class="primary" data-act="demo">▶ Play demo fight</button></div>`));
    assert.ok(!preview.includes(`data-act="open"`));
    assert.ok(shell.includes(`<button data-act="open">Open a log file…</button>`));
    assert.ok(preview.includes("<b>Preferences → Combat Logging</b>"));
  });

  test("the dialog is absent while closed", () => {
    assert.equal(renderSettingsDialog(viewState()), "");
  });

  test("the dialog holds the settings, Browse only inside the shell", () => {
    const settings = { overlayMetric: "taken", overlayOpacity: 0.45, minFightSeconds: 12, logDir: `C:\\Logs "x"` };
    const out = renderSettingsDialog(viewState({ settingsOpen: true, settings, appVersion: "1.0.0" }));
    assert.ok(out.startsWith(`<div class="backdrop" data-act="close-settings"></div><div class="dialog" role="dialog"`));
    assert.ok(out.includes(`aria-label="Settings"`));
    assert.ok(out.includes(`id="logdir" value="C:\\Logs &quot;x&quot;"`));
    assert.ok(out.includes(`placeholder="Default: Documents\\Star Wars - The Old Republic\\CombatLogs"`));
    assert.ok(out.includes(`<option value="taken" selected>Damage taken</option>`));
    assert.equal(out.match(/ selected/g)?.length, 1);
    assert.ok(out.includes(`id="ovopacity" min="0.2" max="1" step="0.05" value="0.45"`));
    assert.ok(out.includes(`id="minfight" min="0" max="120" value="12"> seconds`));
    assert.ok(out.includes(`Kezo Rezov 1.0.0 · free, part of <a`));
    assert.ok(out.includes(`data-act="save-settings">Save</button>`));
    assert.ok(!out.includes("browse"));
    assert.ok(renderSettingsDialog(viewState({ settingsOpen: true, inShell: true })).includes(`<button data-act="browse">Browse…</button>`));
  });

  test("an unset folder leaves the field empty", () => {
    assert.ok(renderSettingsDialog(viewState({ settingsOpen: true })).includes(`id="logdir" value=""`));
  });
});
describe("settings and notices of an everyday setup", () => {
  test("the folder hint is the host's own path; the shortcut field says whether it works", () => {
    const base = { settingsOpen: true, inShell: true, defaultLogDir: "/home/p/Documents/Star Wars - The Old Republic/CombatLogs" };
    const cases: { extra: object; field: boolean; note?: string; warn?: boolean }[] = [
      { extra: { lockShortcut: null }, field: false },
      { extra: { lockShortcut: { shortcut: "Ctrl+Shift+L", active: true } }, field: true, note: "Press the combination in the field; Backspace turns it off." },
      { extra: { lockShortcut: { shortcut: "Ctrl+Shift+L", active: false } }, field: true, note: "Ctrl+Shift+L is held by another program; choose another.", warn: true },
      { extra: { lockShortcut: { shortcut: "", active: false } }, field: true, note: "Off. Press a combination in the field to turn it on." },
      { extra: { lockShortcut: { shortcut: "F9", active: true }, shortcutError: "F9 <x>" }, field: true, note: "F9 &lt;x&gt;", warn: true },
    ];
    for (const c of cases) {
      const out = renderSettingsDialog(viewState({ ...base, ...c.extra }));
      assert.ok(out.includes(`placeholder="Default: /home/p/Documents/Star Wars - The Old Republic/CombatLogs"`));
      assert.equal(out.includes(`id="lockkey"`), c.field, JSON.stringify(c.extra));
      if (c.note) assert.ok(out.includes(`${c.warn ? " warn" : ""}">${c.note}</span>`), JSON.stringify(c.extra));
    }
    assert.match(renderSettingsDialog(viewState({ settingsOpen: true })), /<p class="muted small store-usage">History: \d+ fights? · [^<]+% of the store<\/p>/);
  });

  test("a notice stands under the header, escaped, with its OK button, before an update offer", () => {
    assert.ok(!renderHeader(viewState()).includes("notice"));
    const offer = { version: "1.1.0", install: async () => undefined };
    const out = renderHeader(viewState({ notice: "History is full: kept the newest 162 fights <", updateOffer: offer }));
    const notice = `<div class="banner notice" role="status">History is full: kept the newest 162 fights &lt; ` +
      `<button class="small" data-act="dismiss-notice">OK</button></div>`;
    assert.ok(out.includes(`</header>${notice}<div class="banner">`));
  });
});
