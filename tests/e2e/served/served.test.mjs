// kezo-meter --serve with a temporary log folder, driven in chromium: a writer appends the demo
// fight to a new log there; the fight appears live, ends and lands in history; the overlay window
// shows its rows; Open log… reads a picked file in the page; Export downloads the CSV.
//
// KEZO_METER names the program (KEZO_METER_WRAPPER, e.g. a wine loader, runs it), KEZO_CLI the
// command-line tool, KEZO_LOG_DIR the log folder as the program names it (default: a new
// temporary folder) and KEZO_LOG_DIR_LOCAL the same folder as this machine names it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, openSync, writeSync, closeSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { launch, openPage, screenshot } from "../preview/harness.mjs";

const METER = process.env.KEZO_METER;
const CLI = process.env.KEZO_CLI;
const WRAPPER = process.env.KEZO_METER_WRAPPER ? [process.env.KEZO_METER_WRAPPER] : [];
const LOG_NAME = "combat_2026-12-17_20_00_00_000000.txt";
const SPEED = 8;

const tmp = mkdtempSync(join(tmpdir(), "kezo-served-e2e-"));
const localLogs = process.env.KEZO_LOG_DIR_LOCAL ?? join(tmp, "CombatLogs");
const programLogs = process.env.KEZO_LOG_DIR ?? localLogs;

let program;
let address;
let browser;
let demo;

function startProgram() {
  const args = [...WRAPPER, METER, "--serve", "--no-browser", "--port", "0", "--log-dir", programLogs];
  const child = spawn(args[0], args.slice(1), { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no address from the program: ${out}`)), 120_000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?secret=[0-9a-f]+/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[0] });
      }
    });
    child.on("exit", (code) => reject(new Error(`the program ended (${code}): ${out}`)));
  });
}

function logTimeMs(line) {
  const m = /^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\]/.exec(line);
  return m ? ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 1000 + +m[4] : null;
}

/** Appends the lines at SPEED times game speed, whole lines per write; gaps over 2 s shortened. */
async function write(path, lines) {
  const fd = openSync(path, "a");
  try {
    let prev = null;
    let batch = [];
    for (const line of lines) {
      const t = logTimeMs(line);
      if (t !== null && prev !== null && t > prev) {
        if (batch.length) writeSync(fd, batch.join(""));
        batch = [];
        await sleep(Math.min(t - prev, 2000) / SPEED);
      }
      if (t !== null) prev = t;
      batch.push(line);
    }
    if (batch.length) writeSync(fd, batch.join(""));
  } finally {
    closeSync(fd);
  }
}

const MAIN_STATE = () => {
  const q = (s) => document.querySelector(s);
  const all = (s) => [...document.querySelectorAll(s)];
  return {
    status: q(".status-text")?.textContent ?? null,
    fights: all(".fight-list .fight").map((b) => ({ live: b.classList.contains("live") })),
    liveHead: !!q(".fight-head .live-dot"),
    bars: all(".bars [data-actor] .name-text").map((e) => e.textContent),
    historyTab: q('[data-view="history"]')?.textContent ?? null,
    buttons: all("[data-act]").map((b) => b.dataset.act),
    history: JSON.parse(localStorage.getItem("kezo.history.v1") ?? "null"),
  };
};

const OVERLAY_ROWS = () => [...document.querySelectorAll(".ov-row .ov-name")].map((e) => e.textContent);

before(async () => {
  mkdirSync(localLogs, { recursive: true });
  demo = execFileSync(CLI, ["demo", "--seconds", "40"], { encoding: "utf8" });
  ({ child: program, url: address } = await startProgram());
  browser = await launch();
});

after(async () => {
  await browser?.close();
  program?.kill();
  rmSync(tmp, { recursive: true, force: true });
});

describe("kezo-meter --serve in chromium", () => {
  test("follows a live fight into history, with the overlay in a second window", async () => {
    const { page, problems } = await openPage(browser.context, address);
    await page.waitForFunction(
      (dir) => document.querySelector(".status-text")?.textContent === `No combat logs in ${dir}`,
      programLogs,
      { timeout: 90_000 },
    );
    assert.ok(!page.url().includes("secret="), `the secret stays out of the address bar: ${page.url()}`);
    const idle = await page.evaluate(MAIN_STATE);
    for (const act of ["live", "open", "demo", "overlay", "settings"]) assert.ok(idle.buttons.includes(act), act);

    const [overlay] = await Promise.all([
      browser.context.waitForEvent("page"),
      page.click('[data-act="overlay"]'),
    ]);
    await overlay.waitForLoadState();
    await overlay.waitForSelector(".ov-empty", { timeout: 30_000 });
    const shown = await page.evaluate(MAIN_STATE);
    assert.ok(!shown.buttons.includes("lock"), "no click-through lock in a browser");

    const lines = demo.split(/(?<=\n)/);
    const writing = write(join(localLogs, LOG_NAME), lines);
    await page.waitForFunction((name) => document.querySelector(".status-text")?.textContent === `Watching ${name}`,
      LOG_NAME, { timeout: 90_000 });
    await page.waitForFunction(() => document.querySelector(".fight-list .fight.live") !== null &&
      document.querySelector(".fight-head .live-dot") !== null, null, { timeout: 90_000 });
    await overlay.waitForFunction(() => document.querySelectorAll(".ov-row").length > 0, null, { timeout: 120_000 });
    await screenshot(page, "served-live");
    await screenshot(overlay, "served-overlay-live");
    await writing;

    await page.waitForFunction(() => {
      const h = JSON.parse(localStorage.getItem("kezo.history.v1") ?? "null");
      return Array.isArray(h) && h.length === 1 && document.querySelector(".fight-list .fight.live") === null;
    }, null, { timeout: 120_000 });
    const ended = await page.evaluate(MAIN_STATE);
    assert.equal(ended.history.length, 1);
    assert.ok(ended.history[0].durationMs >= 39_000 && ended.history[0].durationMs <= 42_000,
      `the saved fight lasted the demo's 40 s: ${ended.history[0].durationMs}`);
    assert.ok(ended.bars.length > 0);
    const rows = await overlay.evaluate(OVERLAY_ROWS);
    assert.ok(rows.length > 0 && rows.length <= 8, `the overlay shows the fight's rows: ${rows}`);
    assert.deepEqual(problems, []);
  });

  test("Open log… reads the picked file in the page and Export downloads the CSV", async () => {
    const file = join(tmp, "combat_2026-12-16_21_00_00_000000.txt");
    writeFileSync(file, execFileSync(CLI, ["demo", "--seconds", "30", "--seed", "7"]));
    const { page, problems } = await openPage(browser.context, address);
    await page.waitForSelector('[data-act="open"]');
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click('[data-act="open"]')]);
    await chooser.setFiles(file);
    await page.waitForFunction(() => /· \d+ fights$/.test(document.querySelector(".status-text")?.textContent ?? ""),
      null, { timeout: 90_000 });
    assert.equal(await page.textContent(".status-text"), "combat_2026-12-16_21_00_00_000000.txt · 1 fights");

    const [download] = await Promise.all([page.waitForEvent("download"), page.click('[data-act="csv"]')]);
    const saved = join(tmp, "export.csv");
    await download.saveAs(saved);
    assert.match(download.suggestedFilename(), /\.csv$/);
    const want = execFileSync(CLI, ["csv", file]);
    assert.equal(readFileSync(saved, "utf8"), want.toString("utf8"));
    await screenshot(page, "served-opened");
    assert.deepEqual(problems, []);
  });

  test("a page without the secret gets nothing", async () => {
    // The cookie that the first load set stands for the secret; a browser without it has nothing.
    await browser.context.clearCookies();
    const page = await browser.context.newPage();
    const response = await page.goto(address.replace(/\?secret=.*/, ""));
    assert.equal(response.status(), 403);
    assert.equal(await response.text(), "Forbidden");
    await page.close();
  });
});
