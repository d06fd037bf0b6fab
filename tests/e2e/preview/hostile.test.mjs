// The built main window in chromium opening logs that are hard on a page: one fight of
// thousands of players, one fight of days, thousands of short fights (bench/hostile_logs.mjs,
// smaller than the benchmark's). Each shows; the long lists hold only the rows in view, which
// follow scrolling; the chart stays a few points per pixel; the tabs still switch.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { distDir, launch, screenshot, serve } from "./harness.mjs";
import { fakeShell, OPEN_AND_WAIT } from "./fake_shell.mjs";
import { writeHostileLog } from "../../../bench/hostile_logs.mjs";

const work = mkdtempSync(join(tmpdir(), "kezo-hostile-e2e-"));
let server;
let browser;

before(async () => {
  server = await serve(distDir());
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(work, { recursive: true, force: true });
});

/** A page that has opened the kind's log at the given scale; fails on any page error. */
async function opened(kind, scale) {
  const file = join(work, `combat_2026-12-17_20_00_00_000000-${kind}.txt`);
  writeHostileLog(kind, file, scale);
  const page = await browser.context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  await fakeShell(page, file);
  await page.goto(`${server.url}index.html`);
  await page.waitForFunction(() => /^No combat logs/.test(document.querySelector(".status-text")?.textContent ?? ""));
  const result = await page.evaluate(OPEN_AND_WAIT, 300_000);
  assert.ok(!result.timedOut, `shown: ${result.status}`);
  return { page, problems, status: result.status };
}

const count = (page, selector) => page.evaluate((s) => document.querySelectorAll(s).length, selector);

/** Scrolls the element so that the end of `target` is in view and waits for the frame after. */
const scrollToEnd = (page, scroller, target) =>
  page.evaluate(
    ([scroller, target]) =>
      new Promise((done) => {
        const box = document.querySelector(scroller);
        const end = document.querySelector(target);
        box.scrollTop += end.getBoundingClientRect().bottom - box.getBoundingClientRect().bottom + 10;
        requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done)));
      }),
    [scroller, target],
  );

describe("hostile logs in the main window", () => {
  test("a fight of 5,000 players: the meter draws the rows in view and follows the scroll", async () => {
    const { page, problems, status } = await opened("crowd", 0.4);
    assert.match(status, / · 1 fights$/);
    const drawn = await count(page, ".bars [data-actor]");
    assert.ok(drawn > 5 && drawn < 150, `${drawn} bars drawn`);
    assert.ok(await page.$(".bars .rank:text-is('1')"), "the top row is drawn");
    await screenshot(page, "hostile-crowd");

    await scrollToEnd(page, ".main", ".bar-rows");
    await page.waitForFunction(() => [...document.querySelectorAll(".bars .rank")].some((r) => r.textContent === "5000"));
    assert.ok((await count(page, ".bars [data-actor]")) < 150);

    await page.click('[data-metric="healing"]');
    await page.waitForSelector('.tab.t-healing.on');
    const healing = await count(page, ".bars [data-actor]");
    assert.ok(healing > 5 && healing < 150, `${healing} healing bars drawn`);

    // An actor picked in the meter: the page asks the core for that one actor's detail.
    await page.click('[data-metric="damage"]');
    await page.waitForSelector(".tab.t-damage.on");
    const picked = page.locator(".bars [data-actor]").nth(1);
    const name = await picked.locator(".name-text").textContent();
    await picked.click();
    await page.waitForFunction((n) => document.querySelector(".abilities-card h2")?.textContent?.includes(n), name);
    assert.ok((await count(page, ".abilities-card tbody tr td.ab-name")) > 0, "the picked actor's abilities");
    assert.match(await page.locator(".targets-card h2").textContent(), new RegExp(name));
    assert.ok((await count(page, ".targets-card .target-part tr:not(.part-head)")) > 0, "the picked actor's targets");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a fight of 80,000 seconds: the chart draws a few points per pixel", async () => {
    const { page, problems, status } = await opened("long", 0.1);
    assert.match(status, / · 1 fights$/);
    const chart = await page.evaluate(() => {
      const d = document.querySelector(".timeline-svg .ln.dmg")?.getAttribute("d") ?? "";
      const width = Number(document.querySelector(".timeline-svg")?.getAttribute("viewBox")?.split(" ")[2]);
      return { points: d.split(/[ML]/).length - 1, width };
    });
    assert.ok(chart.points > 100 && chart.points <= 2 * chart.width + 2, JSON.stringify(chart));
    await screenshot(page.locator(".timeline-card"), "hostile-long-timeline");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("3,000 fights: the fight list draws the entries in view and follows the scroll", async () => {
    const { page, problems, status } = await opened("many", 0.1);
    assert.match(status, / · 3000 fights$/);
    const top = await page.evaluate(() => [...document.querySelectorAll(".fight-list .fight")].map((b) => b.dataset.fight));
    assert.ok(top.length > 5 && top.length < 150, `${top.length} entries drawn`);
    await scrollToEnd(page, ".fight-list", ".fight-rows");
    await page.waitForFunction(
      (first) => !document.querySelector(`.fight-list [data-fight="${first}"]`),
      top[0],
    );
    const bottom = await page.evaluate(() => [...document.querySelectorAll(".fight-list .fight")].map((b) => b.dataset.fight));
    assert.ok(bottom.length < 150, `${bottom.length} entries drawn`);
    // The oldest fight ends the list; picking it shows it.
    const oldest = bottom.at(-1);
    await page.click(`.fight-list [data-fight="${oldest}"]`);
    await page.waitForSelector(`.fight-list [data-fight="${oldest}"].active`);
    await screenshot(page, "hostile-many");
    assert.deepEqual(problems, []);
    await page.close();
  });
});
