#!/usr/bin/env node
// The main window's page on the logs of bench/hostile_logs.mjs, each against a log of ordinary
// fights of the same size: the time from Open to the full fight list painted, the peak memory of
// the browser's processes, and the time of a click on a meter tab until the frame after it.
//
// The built pages run unchanged in Debian's chromium; a stand-in for the desktop shell's channel
// (tests/e2e/preview/fake_shell.mjs) answers the host commands: the Open dialog names the log
// and read_from hands it over in 4 MiB pieces, as the host does.
// Give --before DIR (pages built from an older tree, `node ui/build.mjs --out DIR --core …`) to
// time both in the same run.
//
//   node bench/hostile_page_bench.mjs [--dist build/ui/dist] [--before DIR] [--cli build/cli/kezo-cli]
//        [--kinds crowd,long,many] [--runs 3] [--scale 1] [--timeout 240]
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, serve } from "../tests/e2e/preview/harness.mjs";
import { fakeShell, OPEN_AND_WAIT } from "../tests/e2e/preview/fake_shell.mjs";
import { HOSTILE_KINDS, writeHostileLog, writeNormalLog } from "./hostile_logs.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(here);
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const dists = [["after", path.resolve(arg("--dist", path.join(root, "build", "ui", "dist")))]];
if (arg("--before")) dists.unshift(["before", path.resolve(arg("--before"))]);
const cli = path.resolve(arg("--cli", path.join(root, "build", "cli", "kezo-cli")));
const kinds = arg("--kinds", "crowd,long,many").split(",");
const runs = Number(arg("--runs", "3"));
const scale = Number(arg("--scale", "1"));
const timeoutMs = Number(arg("--timeout", "240")) * 1000;

/** Processes started by this one (the browser and its helpers), by pid. */
function descendants() {
  const parent = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone
    }
  }
  const mine = [];
  for (const pid of parent.keys()) {
    for (let p = parent.get(pid); p !== undefined && p > 1; p = parent.get(p)) {
      if (p === process.pid) {
        mine.push(pid);
        break;
      }
    }
  }
  return mine;
}

/**
 * Peak resident memory (VmHWM) in MiB: of the page's renderer processes, and summed over all the
 * browser's processes (shared pages counted in each).
 */
function peakMiB() {
  let page = 0;
  let all = 0;
  for (const pid of descendants()) {
    try {
      const m = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (!m) continue;
      all += Number(m[1]);
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) page += Number(m[1]);
    } catch {
      // gone
    }
  }
  return { pagePeakMiB: Math.round(page / 1024), allPeakMiB: Math.round(all / 1024) };
}

const TAB = (metric) =>
  new Promise((done) => {
    const t0 = performance.now();
    document.querySelector(`[data-metric="${metric}"]`).click();
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
  });

async function measure(dist, file) {
  const server = await serve(dist);
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await fakeShell(page, file);
    await page.goto(`${server.url}index.html`);
    await page.waitForFunction(() => /^No combat logs/.test(document.querySelector(".status-text")?.textContent ?? ""), null, { timeout: 60_000 });
    const opened = await page.evaluate(OPEN_AND_WAIT, timeoutMs);
    const out = { ...peakMiB(), ...opened };
    if (opened.timedOut) return out;
    const bars = await page.evaluate(() => document.querySelectorAll(".bars [data-actor]").length);
    const tabs = [];
    for (const metric of ["healing", "taken", "threat", "damage"]) tabs.push(await page.evaluate(TAB, metric));
    return { ...out, tabMs: tabs, barsInDom: bars, nodes: await page.evaluate(() => document.querySelectorAll("*").length) };
  } finally {
    await browser.close();
    await server.close();
  }
}

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const spread = (v) => (v.length ? { min: Math.round(Math.min(...v)), median: Math.round(median(v)) } : null);

const work = mkdtempSync(path.join(tmpdir(), "kezo-hostile-bench-"));
const results = {};
try {
  for (const kind of kinds) {
    const hostile = path.join(work, `${kind}.txt`);
    const bytes = writeHostileLog(kind, hostile, scale);
    const normal = path.join(work, `${kind}-normal.txt`);
    writeNormalLog(normal, bytes, cli);
    console.log(`${kind}: ${HOSTILE_KINDS[kind]}, ${(bytes / 1e6).toFixed(1)} MB at scale ${scale}; normal log ${(statSync(normal).size / 1e6).toFixed(1)} MB`);
    for (const [label, dist] of dists) {
      for (const [which, file] of [["normal", normal], ["hostile", hostile]]) {
        const got = [];
        for (let r = 0; r < runs; r++) {
          const one = await measure(dist, file);
          console.log(`  ${label} ${which} run ${r + 1}:`, JSON.stringify(one));
          got.push(one);
          if (one.timedOut) break;
        }
        const done = got.filter((g) => !g.timedOut);
        results[`${kind}/${label}/${which}`] = {
          showMs: spread(done.map((g) => g.ms)),
          pagePeakMiB: spread(got.map((g) => g.pagePeakMiB)),
          allPeakMiB: spread(got.map((g) => g.allPeakMiB)),
          tabMs: spread(done.flatMap((g) => g.tabMs)),
          timedOut: got.some((g) => g.timedOut) ? `not shown within ${timeoutMs / 1000} s` : undefined,
        };
      }
      const n = results[`${kind}/${label}/normal`];
      const h = results[`${kind}/${label}/hostile`];
      if (n.showMs && h.showMs) {
        // Each figure as min / median, and its ratio to the ordinary log's (min to min, median
        // to median) in the same run and pages.
        const both = (what, a, b, unit) =>
          `${what} ${b.min} / ${b.median} ${unit} (${(b.min / a.min).toFixed(2)}× / ${(b.median / a.median).toFixed(2)}×)`;
        console.log(
          `  ${label}: hostile against normal — ` +
            [
              both("show", n.showMs, h.showMs, "ms"),
              both("page peak", n.pagePeakMiB, h.pagePeakMiB, "MiB"),
              both("tab click", n.tabMs, h.tabMs, "ms"),
            ].join(", ") +
            `; normal: show ${n.showMs.min} / ${n.showMs.median} ms, page peak ${n.pagePeakMiB.min} / ${n.pagePeakMiB.median} MiB, tab click ${n.tabMs.min} / ${n.tabMs.median} ms`,
        );
      }
    }
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
console.log(JSON.stringify(results, null, 2));
