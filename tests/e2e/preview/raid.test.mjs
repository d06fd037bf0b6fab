// Raid detail in the main window's web preview: the demo's death recap from the deaths list and
// from the timeline, the timeline following a picked actor with values under the pointer, the
// healers' overheal and the tanks' mitigation; history stored before the detail existed.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, screenshot, serve, distDir } from "./harness.mjs";

let server;
let browser;

before(async () => {
  server = await serve(distDir());
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The demo is random unless pinned; this one has heals reach Oona Fel in her last ten seconds.
const DEMO_SEED = 2;

const text = (page, selector) => page.locator(selector).first().innerText();

describe("index.html?demo: raid detail", () => {
  test("death recap, any actor's timeline, pointer values, healers and mitigation", async () => {
    const { page, problems } = await openPage(browser.context, `${server.url}index.html?demo&speed=30&seed=${DEMO_SEED}`, { width: 1280, height: 900 });
    // The whole demo fight at thirty times speed; once it ends the page holds still.
    await page.waitForFunction(() => document.querySelector(".status")?.textContent?.includes("Demo finished"), null, {
      timeout: 60_000,
    });
    assert.match(await text(page, ".fight.active"), /Vorrkh the Unbroken\s+wipe Pull 1 · 2:30/i);
    assert.match(await text(page, ".eyebrow"), /Pull 1\s*Wipe/i);

    // Oona Fel's death, picked in the deaths list: the last blows of her final ten seconds.
    const oona = page.locator(".death-pick", { hasText: "Oona Fel" });
    await oona.click();
    await page.waitForSelector(".recap .recap-table tbody tr");
    assert.match(await text(page, ".recap h2"), /Death recap · Oona Fel at \d+:\d\d/);
    const recap = await page.$$eval(".recap-table tbody tr", (rows) =>
      rows.map((r) => [...r.querySelectorAll("td")].map((td) => td.textContent)),
    );
    assert.ok(recap.length > 0 && recap.length <= 20, `${recap.length} entries`);
    for (const [before] of recap) {
      const s = Number(/([\d.]+) s/.exec(before)[1]);
      assert.ok(s >= 0 && s <= 10, before);
    }
    const last = recap.at(-1);
    assert.deepEqual([last[1], last[2], last[4], last[7]], ["Vorrkh the Unbroken", "Collapse Point", "damage", "0"]);
    assert.ok(recap.some((r) => r[4] === "heal"), "heals that reached her are listed too");
    await page.locator(".deaths-card").scrollIntoViewIfNeeded();
    await screenshot(page.locator(".deaths-card"), "main-demo-death-recap");

    // The same death picked on the timeline opens the same recap and brings it into view.
    await page.click('[data-act="close-recap"]');
    await page.waitForSelector(".recap", { state: "detached" });
    await page.locator(".timeline-card").scrollIntoViewIfNeeded();
    const index = await oona.getAttribute("data-death");
    await page.click(`.death-hit[data-death="${index}"]`);
    await page.waitForSelector(".recap");
    await page.waitForFunction(() => {
      const box = document.querySelector(".recap").getBoundingClientRect();
      return box.top >= 0 && box.top < innerHeight;
    });
    assert.equal(await page.locator(".death-pick.on").getAttribute("data-death"), index);

    // The owner's timeline by default; picking another actor in the meter follows them.
    const owner = await text(page, ".timeline-card h2");
    assert.match(owner, /Timeline · Vexa Morn, 5 s average/);
    const ownerLine = await page.locator(".timeline-svg .ln.dmg").getAttribute("d");
    await page.click('.bar[data-actor="Tarrik Sol"]');
    await page.waitForFunction(() => document.querySelector(".timeline-card h2")?.textContent?.includes("Tarrik Sol"));
    const his = await page.locator(".timeline-svg .ln.dmg").getAttribute("d");
    assert.notEqual(his, ownerLine, "the curve is his now");
    assert.match(await text(page, ".targets-card h2"), /Targets · Tarrik Sol · damage/);
    assert.match(await text(page, ".targets-card"), /Boss · [\d.,kM]+\s+Vorrkh the Unbroken/);

    // Values under the pointer, at about the middle of the fight.
    const chart = page.locator(".timeline-svg");
    await chart.scrollIntoViewIfNeeded();
    const box = await chart.boundingBox();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.6);
    await page.waitForSelector(".readout");
    const readout = await text(page, ".readout");
    assert.match(readout, /^1:1\d\nDamage [\d.,kM]+\/s\nHealing [\d.,kM]+\/s\nTaken [\d.,kM]+\/s$/);
    assert.equal(await page.locator(".timeline-svg .cursor .dot").count(), 3);
    await screenshot(page.locator(".timeline-card"), "main-demo-timeline-pointer");
    await page.mouse.move(box.x + box.width * 0.5, box.y - 60);
    await page.waitForSelector(".readout", { state: "detached" });
    await page.locator(".main").evaluate((m) => m.scrollTo(0, 0));
    await page.mouse.move(box.x + box.width * 0.7, box.y + box.height * 0.5);
    await screenshot(page, "main-demo-actor-timeline");

    // The healing tab: raw, effective and overheal per healer.
    await page.click('.tab[data-metric="healing"]');
    await page.waitForSelector(".healers-card tbody tr");
    const healers = await page.$$eval(".healers-card tbody tr", (rows) =>
      rows.map((r) => [...r.querySelectorAll("td")].map((td) => td.textContent)),
    );
    const named = Object.fromEntries(healers.map((r) => [r[0], r]));
    for (const name of ["Mira Quell", "Sefi Dorne"]) {
      assert.ok(named[name], `${name} listed`);
      assert.match(named[name][3], /^[\d.,kM]+$/);
      assert.match(named[name][4], /^\d+\.\d%$/);
    }
    await page.locator(".healers-card").scrollIntoViewIfNeeded();
    await screenshot(page, "main-demo-healers");

    // The damage-taken tab: absorbed and the share of each mitigation.
    await page.click('.tab[data-metric="taken"]');
    await page.waitForSelector(".tanks-card tbody tr");
    assert.match(await text(page, ".tanks-card thead"), /Absorbed\s+Attacks\s+Miss\s+Dodge\s+Parry\s+Deflect\s+Resist\s+Shield/i);
    await page.locator(".tanks-card").scrollIntoViewIfNeeded();
    await screenshot(page.locator(".tanks-card"), "main-demo-mitigation");

    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("history", () => {
  test("a list stored by an earlier version loads and shows what it has: no outcome, plain deaths, the owner's timeline", async () => {
    const older = [
      {
        id: "1704480000000-5000", name: "Nefra, Who Bars the Way", isBoss: true, area: "Dxun", owner: "Dax",
        startedAt: 1704480000000, durationMs: 3000,
        rows: [{ key: "Dax", name: "Dax", kind: "player", damage: 5, dps: 2.5, healing: 40, hps: 20, overheal: 0.5,
          taken: 3, dtps: 1.5, threat: 0, tps: 0, deaths: 1, critRate: 0 }],
        deaths: [{ at: 2000, name: "Dax", killedBy: "Nefra" }],
        abilities: {},
        timeline: [
          { damage: 5, healing: 0, taken: 0, groupDamage: 5 },
          { damage: 0, healing: 40, taken: 3, groupDamage: 0 },
          { damage: 0, healing: 0, taken: 0, groupDamage: 0 },
        ],
        live: false,
      },
    ];
    const page = await browser.context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(e.message));
    await page.addInitScript((list) => localStorage.setItem("kezo.history.v1", list), JSON.stringify(older));
    await page.goto(`${server.url}index.html`);
    await page.click('[data-view="history"]');
    await page.click('.fight[data-fight="1704480000000-5000"]');
    await page.waitForSelector(".fight-head h1");
    assert.equal(await text(page, ".fight-head h1"), "Nefra, Who Bars the Way");
    assert.equal(await page.locator(".outcome").count(), 0);
    assert.equal(await page.locator(".death-pick").count(), 0);
    assert.match(await text(page, ".deaths"), /0:02 Dax — Nefra/);
    assert.match(await text(page, ".timeline-card h2"), /Timeline · Dax, 5 s average/);
    for (const metric of ["healing", "taken"]) {
      await page.click(`.tab[data-metric="${metric}"]`);
      await page.waitForSelector(`.bars.m-${metric}`);
    }
    assert.equal(await page.locator(".healers-card, .tanks-card, .targets-card").count(), 0);
    await screenshot(page, "main-history-older-fight");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the pulls of one boss gather under it, the best marked", async () => {
    const row = (damage) => ({ key: "Dax", name: "Dax", kind: "player", damage, dps: damage / 60, healing: 0, hps: 0,
      overheal: 0, taken: 0, dtps: 0, threat: 0, tps: 0, deaths: 0, critRate: 0 });
    const pull = (n, outcome, minutes) => ({
      id: `1704480000000-${n}`, name: "Nefra, Who Bars the Way", isBoss: true, area: "Dxun", owner: "Dax",
      startedAt: 1704480000000 + n * 900_000, durationMs: minutes * 60_000, rows: [row(1000 * n)], deaths: [],
      outcome, pull: n, abilities: {}, timeline: [], source: "combat_2024-01-05_20_00_00_000000.txt", live: false,
    });
    const trash = { ...pull(9, undefined, 1), id: "1704480000000-trash", name: "Dxun Guard", isBoss: false, pull: 1 };
    delete trash.outcome;
    // Newest first, as history keeps them.
    const list = [pull(3, "kill", 7), trash, pull(2, "kill", 6), pull(1, "wipe", 4)];
    const page = await browser.context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(e.message));
    await page.addInitScript((stored) => localStorage.setItem("kezo.history.v1", stored), JSON.stringify(list));
    await page.goto(`${server.url}index.html`);
    await page.click('[data-view="history"]');
    await page.click('[data-act="group-pulls"]');
    await page.waitForSelector(".pull-group");
    assert.match(await text(page, ".pull-group-head"), /Nefra, Who Bars the Way\s+3 pulls · 2 kills · best: pull 2/);
    const pulls = await page.$$eval(".pull-group .fight", (els) => els.map((e) => e.innerText.replace(/\s+/g, " ").trim()));
    assert.equal(pulls.length, 3);
    assert.match(pulls[0], /^Pull 3 kill /i);
    assert.match(pulls[1], /^Pull 2 kill\s*★ best /i);
    assert.match(pulls[2], /^Pull 1 wipe /i);
    assert.equal(await page.locator(".fight-list > .fight").count(), 1, "the trash fight stands alone");
    assert.doesNotMatch(await text(page, ".fight-list > .fight"), /Pull/, "a single trash pull is not numbered");
    await page.click(".pull-group .fight:nth-child(3)");
    await page.waitForSelector(".fight-head h1");
    assert.match(await text(page, ".eyebrow"), /Pull 2\s*kill/i);
    await screenshot(page, "main-history-pulls-grouped");
    await page.click('[data-act="group-pulls"]');
    await page.waitForSelector(".pull-group", { state: "detached" });
    assert.equal(await page.locator(".fight-list .fight").count(), 4);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
