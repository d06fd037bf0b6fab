// The main window's web preview in chromium: the demo plays live, the meter and its controls
// work, exports and the settings dialog behave; the metric query parameter and the waiting view.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { distDir, launch, openPage, screenshot, serve } from "./harness.mjs";

let server;
let browser;

before(async () => {
  server = await serve(distDir());
  browser = await launch();
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const text = (page, selector) => page.locator(selector).first().innerText();

async function bars(page) {
  return page.$$eval(".bars .bar", (els) =>
    els.map((b) => ({
      name: b.querySelector(".name-text")?.textContent,
      actor: b.getAttribute("data-actor"),
      sel: b.classList.contains("sel"),
      total: b.querySelector(".total")?.textContent,
    })),
  );
}

const seconds = (clock) => {
  const [m, s] = clock.split(":").map(Number);
  return m * 60 + s;
};

describe("index.html?demo", () => {
  test("plays the demo live; tabs, inspection, exports and settings work", async () => {
    const { page, problems } = await openPage(browser.context, `${server.url}index.html?demo`);

    await page.waitForSelector(".fight.live");
    assert.match(await text(page, ".status"), /Demo fight \(synthetic data\)/);
    assert.equal(await text(page, ".fight-head h1"), "Vorrkh the Unbroken");
    assert.match(await text(page, ".eyebrow"), /in combat/i);
    const firstClock = seconds(await text(page, ".clock"));
    const firstTotal = await text(page, ".bars .bar:first-child .total");
    await screenshot(page, "main-demo-start");

    // At six times real speed, two wall seconds are twelve fight seconds.
    await page.waitForTimeout(2500);
    const laterClock = seconds(await text(page, ".clock"));
    assert.ok(laterClock >= firstClock + 8, `the clock runs: ${firstClock} → ${laterClock}`);
    assert.notEqual(await text(page, ".bars .bar:first-child .total"), firstTotal);
    const damage = await bars(page);
    assert.equal(damage.length, 6);
    assert.equal(await page.locator(".kpi").count(), 5);
    assert.ok((await page.locator(".timeline-svg .ln.dmg").getAttribute("d")).startsWith("M"));
    await screenshot(page, "main-demo-live");

    // A click whose press and release straddle a few renders still lands: the page re-renders
    // every 120 ms while the demo plays, and a person's click takes about that long.
    await page.hover('.tab[data-metric="threat"]');
    await page.mouse.down();
    await page.waitForTimeout(400);
    await page.mouse.up();
    await page.waitForSelector(".bars.m-threat");
    assert.ok(await page.locator(".fight.live").count(), "the demo was still re-rendering");

    for (const [metric, rate] of [["healing", "HPS"], ["taken", "DTPS"], ["threat", "TPS"], ["damage", "DPS"]]) {
      await page.click(`.tab[data-metric="${metric}"]`);
      await page.waitForSelector(`.bars.m-${metric}`);
      assert.match(await text(page, `.tab.t-${metric}`), /./);
      assert.equal(await page.locator(`.tab.on`).getAttribute("data-metric"), metric);
      assert.match(await text(page, ".rezov .card-head > .muted"), new RegExp(`^${rate} · total · share$`));
      if (metric === "healing") {
        const healers = await bars(page);
        assert.deepEqual(healers.map((b) => b.name).sort(), ["Mira Quell", "Sefi Dorne"]);
        await screenshot(page, "main-demo-healing");
      }
    }

    // A click on another actor's bar inspects that actor's abilities.
    const other = (await bars(page))[2];
    await page.click(`.bar[data-actor="${other.actor}"]`);
    await page.waitForSelector(`.bar.sel[data-actor="${other.actor}"]`);
    assert.match(await text(page, ".abilities-card h2"), new RegExp(`Abilities · ${other.name} · damage`));
    assert.ok((await page.locator(".abilities tbody tr").count()) >= 2);
    await screenshot(page, "main-demo-picked-actor");

    // Copy summary: the chat text lands on the clipboard and a toast confirms it.
    await page.click('[data-act="copy"]');
    await page.waitForSelector(".toast");
    assert.equal(await text(page, ".toast"), "Summary copied — paste it in chat");
    const clip = await page.evaluate(() => navigator.clipboard.readText());
    // The title ends in the outcome and the pull once the boss fight is over.
    assert.match(clip, /^Kezo Rezov \| Vorrkh the Unbroken @ Hollow Spire 8 Player Master \| \d+:\d\d( \| wipe, pull 1)?\nDPS: 1\. /);
    await screenshot(page, "main-demo-copied");

    // Export CSV downloads the fight as a file.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click('[data-act="csv"]')]);
    const csv = await readFile(await download.path(), "utf8");
    assert.match(download.suggestedFilename(), /\.csv$/);
    assert.ok(csv.startsWith("Name,Type,Damage,DPS,Healing,HPS,Overheal %,Damage taken,DTPS,Threat,TPS,Crit %,Deaths\r\n"));
    assert.equal(csv.trimEnd().split("\r\n").length, 7);
    await page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((t) => t.textContent === "CSV saved"));

    // Settings: open, change, save; the values are kept; Escape closes.
    await page.click('[data-act="settings"]');
    await page.waitForSelector('.dialog[role="dialog"]');
    await screenshot(page, "main-settings");
    await page.selectOption("#ovmetric", "healing");
    await page.fill("#minfight", "3");
    await page.click('[data-act="save-settings"]');
    await page.waitForSelector(".dialog", { state: "detached" });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("kezo.settings.v1") ?? "{}"));
    assert.equal(stored.overlayMetric, "healing");
    assert.equal(stored.minFightSeconds, 3);
    await page.click('[data-act="settings"]');
    await page.waitForSelector(".dialog");
    assert.equal(await page.locator("#ovmetric").inputValue(), "healing");
    assert.equal(await page.locator("#minfight").inputValue(), "3");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".dialog", { state: "detached" });
    assert.equal(await page.locator(".backdrop").count(), 0);

    // The demo runs 150 fight seconds at six times speed: it ends, and the fight stays listed.
    await page.waitForFunction(() => document.querySelector(".status")?.textContent?.includes("Demo finished"), null, {
      timeout: 40_000,
    });
    await page.waitForSelector(".fight.active:not(.live)");
    assert.equal(await page.locator(".fight").count(), 1);
    assert.doesNotMatch(await text(page, ".eyebrow"), /in combat/i);
    assert.equal(seconds(await text(page, ".clock")) >= 140, true);
    await screenshot(page, "main-demo-finished");

    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("index.html?demo&metric=healing", () => {
  test("starts on the healing meter", async () => {
    const { page, problems } = await openPage(browser.context, `${server.url}index.html?demo&metric=healing`);
    await page.waitForSelector(".bars.m-healing .bar");
    assert.equal(await page.locator(".tab.on").getAttribute("data-metric"), "healing");
    assert.match(await text(page, ".abilities-card h2"), / · healing$/);
    await screenshot(page, "main-demo-metric-healing");
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("index.html", () => {
  test("waits for combat, with the demo button and no Open button outside the shell", async () => {
    const { page, problems } = await openPage(browser.context, `${server.url}index.html`);
    await page.waitForSelector(".empty h1");
    assert.equal(await text(page, ".empty h1"), "Waiting for combat");
    assert.equal(await text(page, ".status-text"), "Web preview · demo data only");
    assert.equal(await page.locator('[data-act="open"]').count(), 0);
    assert.equal(await page.locator('[data-act="demo"]').count(), 2);
    assert.equal(await text(page, ".fight-list"), "Fights appear here as soon as combat starts.");
    await screenshot(page, "main-waiting");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("narrow window: three KPI columns and the compact bar grid", async () => {
    const { page, problems } = await openPage(browser.context, `${server.url}index.html?demo&speed=30`, { width: 980, height: 700 });
    await page.waitForSelector(".kpi");
    // One evaluation per query: the page re-renders every frame, and a detached element has no style.
    const style = (selector) => page.evaluate((s) => getComputedStyle(document.querySelector(s)).gridTemplateColumns, selector);
    assert.equal((await style(".kpis")).split(" ").length, 3);
    const bar = await style(".bar");
    assert.match(bar, /^22px \S+ 80px 120px$/);
    await screenshot(page, "main-demo-narrow");
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("prefers-reduced-motion", () => {
  for (const [motion, pulse] of [["no-preference", "pulse"], ["reduce", "none"]]) {
    test(`${motion}: the live dots' animation is ${pulse}`, async () => {
      const page = await browser.context.newPage();
      await page.emulateMedia({ reducedMotion: motion });
      await page.goto(`${server.url}index.html?demo`);
      await page.waitForSelector(".fight-head .live-dot");
      const animations = await page.evaluate(() =>
        [".fight-head .live-dot", ".fight .live-dot"].map((s) => getComputedStyle(document.querySelector(s)).animationName),
      );
      assert.deepEqual(animations, [pulse, pulse]);
      await page.close();
    });
  }
});
