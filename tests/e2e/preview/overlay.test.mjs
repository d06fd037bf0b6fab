// The overlay page in a plain browser: the demo preview, metric cycling and the empty state.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { distDir, launch, openPage, screenshot, serve } from "./harness.mjs";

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

async function overlayState(page) {
  return page.evaluate(() => ({
    metric: document.querySelector(".ov-metric")?.textContent,
    title: document.querySelector(".ov-title")?.textContent,
    time: document.querySelector(".ov-time")?.textContent,
    live: document.querySelector(".ov-time .live-dot") !== null,
    rows: [...document.querySelectorAll(".ov-row")].map((r) => ({
      rank: r.querySelector(".ov-rank")?.textContent,
      name: r.querySelector(".ov-name")?.textContent,
      value: r.querySelector(".ov-val")?.textContent,
      fill: r.querySelector(".ov-fill")?.className,
      width: parseFloat(r.querySelector(".ov-fill")?.style.width ?? "0"),
      me: r.classList.contains("me"),
    })),
    empty: document.querySelector(".ov-empty")?.textContent ?? null,
  }));
}

describe("overlay.html?demo", () => {
  // The demo group is six characters, so the top eight of the preview are all six of them.
  test("shows the demo fight's meter and cycles metrics on click", async () => {
    const { page, problems } = await openPage(browser.context, `${server.url}overlay.html?demo`, { width: 340, height: 280 });
    const frame = page.locator(".ov");
    await page.waitForSelector(".ov-row");

    const box = await page.locator("#app").boundingBox();
    assert.deepEqual([box?.width, box?.height], [300, 240]);
    const background = await frame.evaluate((el) => getComputedStyle(el).backgroundColor);
    assert.equal(background, "rgba(7, 10, 20, 0.82)");

    const damage = await overlayState(page);
    assert.equal(damage.metric, "DPS");
    assert.deepEqual(damage.rows.map((r) => r.rank), ["1", "2", "3", "4", "5", "6"]);
    assert.equal(damage.rows.find((r) => r.me)?.name, "Vexa Morn");
    assert.equal(damage.rows[0].width, 100);
    assert.ok(damage.rows.every((r, i) => i === 0 || r.width <= damage.rows[i - 1].width));
    assert.ok(damage.rows.every((r) => r.fill === "ov-fill m-damage"));
    assert.equal(damage.rows.filter((r) => r.me).length, 1);
    assert.equal(damage.title, "Vorrkh the Unbroken");
    assert.match(damage.time, /^\d+:\d\d$/);
    assert.ok(damage.live, "the preview fight is shown as live");
    await screenshot(frame, "overlay-demo-damage", { omitBackground: true });

    // Rows are updated in place, so a new width animates instead of jumping.
    const transitions = await page.evaluate(() => {
      document.querySelector(".ov-metric").click();
      return document.getAnimations().filter((a) => a.transitionProperty === "width").length;
    });
    assert.ok(transitions > 0, "the fills' widths transition");
    await page.click(".ov-metric");
    await page.click(".ov-metric");
    await page.click(".ov-metric");
    assert.equal((await overlayState(page)).metric, "DPS");

    const seen = [];
    for (const expected of ["HPS", "DTPS", "TPS", "DPS"]) {
      await page.click(".ov-metric");
      const s = await overlayState(page);
      assert.equal(s.metric, expected);
      seen.push(s);
      if (expected !== "DPS") await screenshot(frame, `overlay-demo-${expected.toLowerCase()}`, { omitBackground: true });
    }
    const [healing, taken, threat, back] = seen;
    assert.ok(healing.rows.length > 0 && healing.rows.length < 8, "only the healers heal");
    assert.ok(healing.rows.every((r) => r.fill === "ov-fill m-healing"));
    assert.ok(taken.rows.every((r) => r.fill === "ov-fill m-taken"));
    assert.ok(threat.rows.every((r) => r.fill === "ov-fill m-threat"));
    assert.deepEqual(back.rows.map((r) => r.name), damage.rows.map((r) => r.name));
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("overlay.html without demo", () => {
  test("waits for combat and shows the product name", async () => {
    const { page, problems } = await openPage(browser.context, `${server.url}overlay.html`, { width: 300, height: 260 });
    await page.waitForSelector(".ov");
    const s = await overlayState(page);
    assert.equal(s.empty, "Waiting for combat…");
    assert.equal(s.title, "Kezo Rezov");
    assert.equal(s.time, "");
    assert.equal(s.metric, "DPS");
    await screenshot(page.locator(".ov"), "overlay-waiting", { omitBackground: true });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
