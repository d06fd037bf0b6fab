#!/usr/bin/env node
// Opening a large log in Chromium through the serving mode (kezo-meter --serve), both ways a
// player does it, as a ratio to `kezo-cli summary` on the same file timed in the same run:
//
// - picker: "Open log…", the browser's own file picker, the page reading the file itself, until
//   the status names the number of fights;
// - live folder: the log appears in the served log folder (a hard link, so at once) while the
//   page follows it; the page reads it through `read_from` over HTTP until every fight is listed.
//
//   node bench/served_open_bench.mjs [--build build] [--mb 100] [--runs 5] [--wine]
//
// --wine serves with the cross-built kezo-meter.exe under wine instead (the Windows download's
// program; build/windows/cmake/kezo-meter.exe). Each path of each run gets a new
// program and a new browser profile. Prints min and median over the runs and writes them, with
// every run, to <build>/artifacts/served-open-bench.json.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { closeSync, linkSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch } from "../tests/e2e/preview/harness.mjs";

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const build = path.resolve(arg("--build", path.join(root, "build")));
const megabytes = Number(arg("--mb", "100"));
const runs = Number(arg("--runs", "5"));
const underWine = process.argv.includes("--wine");
const cli = path.join(build, "cli", "kezo-cli");
const meter = underWine
  ? path.join(build, "windows", "cmake", "kezo-meter.exe")
  : path.join(build, "host", "shell", "kezo-meter");
const wine = underWine ? "/usr/lib/wine/wine64" : null;
const LOG_NAME = "combat_2026-12-17_21_00_00_000000.txt";

const work = mkdtempSync(path.join(tmpdir(), "kezo-served-bench-"));
const env = { ...process.env };
if (underWine) Object.assign(env, { WINEPREFIX: path.join(work, "wine"), WINEDEBUG: "-all", WINEDLLOVERRIDES: "mscoree,mshtml=" });
/** A folder as the program names it: under wine, through the Z: drive. */
const programPath = (p) => (underWine ? "Z:" + p.replaceAll("/", "\\") : p);

/** Back-to-back demo fights with their own bosses, seeds, lengths and start times. */
function generateLog(file) {
  const fd = openSync(file, "w");
  let size = 0;
  for (let i = 0; size < megabytes * 1e6; i++) {
    const minute = (i * 7) % 1440;
    const clock = `${String(Math.floor(minute / 60)).padStart(2, "0")}:${String(minute % 60).padStart(2, "0")}:00`;
    const text = execFileSync(cli, ["demo", "--seconds", String(120 + (i % 6) * 45), "--seed", String(i + 1),
      "--boss-name", `Bench Boss ${i % 97}`, "--start-clock", clock], { maxBuffer: 1 << 28 });
    writeSync(fd, text);
    size += text.length;
  }
  closeSync(fd);
  return size;
}

function cliSummaryMs(file) {
  let best = Infinity;
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    const r = spawnSync(cli, ["summary", file], { stdio: "ignore" });
    if (r.status !== 0) throw new Error(`kezo-cli summary failed (${r.status})`);
    best = Math.min(best, performance.now() - t0);
  }
  return best;
}

function startProgram(logDir) {
  const args = [...(wine ? [wine] : []), meter, "--serve", "--no-browser", "--port", "0", "--log-dir", programPath(logDir)];
  const child = spawn(args[0], args.slice(1), { stdio: ["ignore", "pipe", "inherit"], env });
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no address from the program: ${out}`)), 300_000);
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

async function stopProgram(child) {
  const ended = new Promise((ok) => child.once("exit", ok));
  child.kill();
  await ended;
}

const STATUS = () => document.querySelector(".status-text")?.textContent ?? "";

/** One way of opening the log with its own program and browser: milliseconds and fights shown. */
async function timeOpening(big, how, fights) {
  const logs = mkdtempSync(path.join(work, "logs-"));
  const { child, url } = await startProgram(logs);
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.querySelector(".status-text")?.textContent?.startsWith("No combat logs"),
      null, { timeout: 300_000 });
    if (how === "picker") {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click('[data-act="open"]')]);
      const t0 = performance.now();
      await chooser.setFiles(big);
      await page.waitForFunction(() => / · \d+ fights$/.test(document.querySelector(".status-text")?.textContent ?? ""),
        null, { timeout: 600_000 });
      const ms = performance.now() - t0;
      const shown = Number(/ · (\d+) fights$/.exec(await page.evaluate(STATUS))[1]);
      return { ms, fights: shown };
    }
    const t0 = performance.now();
    linkSync(big, path.join(logs, LOG_NAME));
    await page.waitForFunction((n) => document.querySelectorAll(".fight-list .fight").length >= n,
      fights, { timeout: 600_000, polling: 50 });
    const ms = performance.now() - t0;
    const status = await page.evaluate(STATUS);
    if (status !== `Watching ${LOG_NAME}`) throw new Error(`the live path ended on "${status}"`);
    return { ms, fights: await page.evaluate(() => document.querySelectorAll(".fight-list .fight").length) };
  } finally {
    await browser.close();
    await stopProgram(child);
    rmSync(logs, { recursive: true, force: true });
  }
}

const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { min: sorted[0], median };
};
const round = (x, digits) => Number(x.toFixed(digits));

try {
  const big = path.join(work, LOG_NAME);
  const bytes = generateLog(big);
  console.log(`log: ${(bytes / 1e6).toFixed(1)} MB; program: ${meter}${wine ? " under wine" : ""}`);
  const results = [];
  for (let run = 0; run < runs; run++) {
    const summaryMs = cliSummaryMs(big);
    const picker = await timeOpening(big, "picker", 0);
    const live = await timeOpening(big, "live", picker.fights);
    const r = {
      cliSummaryMs: round(summaryMs, 0),
      pickerMs: round(picker.ms, 0),
      liveFolderMs: round(live.ms, 0),
      pickerRatio: round(picker.ms / summaryMs, 2),
      liveFolderRatio: round(live.ms / summaryMs, 2),
      fights: picker.fights,
    };
    console.log(`run ${run + 1}: ${JSON.stringify(r)}`);
    results.push(r);
  }
  const summary = {};
  for (const key of ["cliSummaryMs", "pickerMs", "liveFolderMs", "pickerRatio", "liveFolderRatio"]) {
    summary[key] = spread(results.map((r) => r[key]));
  }
  const out = { megabytes: round(bytes / 1e6, 1), program: underWine ? "kezo-meter.exe under wine" : "kezo-meter --serve",
    loadAverage: execFileSync("cat", ["/proc/loadavg"], { encoding: "utf8" }).trim(), runs: results, summary };
  mkdirSync(path.join(build, "artifacts"), { recursive: true });
  writeFileSync(path.join(build, "artifacts", underWine ? "served-open-bench-wine.json" : "served-open-bench.json"),
    JSON.stringify(out, null, 2));
  console.log("min / median over the runs:");
  for (const [key, v] of Object.entries(summary)) console.log(`  ${key}: ${v.min} / ${v.median}`);
} finally {
  if (underWine) spawnSync("/usr/lib/wine/wineserver", ["-k"], { env });
  rmSync(work, { recursive: true, force: true });
}
