#!/usr/bin/env node
// Throughput of the WebAssembly core in a browser page (Debian's chromium, headless), loaded
// under the pages' content security policy, through the pages' wrapper (ui/analysis):
//
//   node bench/wasm_bench_browser.mjs [--core build/wasm/kezo_core.mjs] [--mb 100] [--chromium /usr/bin/chromium]
//
// Same generated log and measurements as wasm_bench.mjs. Figures go into the issue notes.
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";
import { chromium } from "playwright-core";

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const core = path.resolve(arg("--core", process.env.KEZO_CORE_MODULE ?? path.join(root, "build/wasm/kezo_core.mjs")));
const megabytes = Number(arg("--mb", "100"));
const executablePath = arg("--chromium", "/usr/bin/chromium");

// Runs in the page: the same log and timings as the node benchmark.
const pageScript = `
import { CombatLogSession, generateDemoLog, parseLog } from ${JSON.stringify(path.join(root, "ui/analysis/index.ts"))};
const out = [];
try {
  const parts = [];
  let units = 0;
  for (let i = 0; units < ${megabytes} * 1e6; i++) {
    const minute = (i * 7) % 1440;
    const text = generateDemoLog({ seconds: 120 + (i % 6) * 45, seed: i + 1, bossName: "Bench Boss " + (i % 97),
      startClock: Math.floor(minute / 60) + ":" + (minute % 60) + ":00" });
    parts.push(text);
    units += text.length;
  }
  const text = parts.join("");
  const mb = new TextEncoder().encode(text).length / 1e6;
  out.push("log: " + mb.toFixed(1) + " MB");
  parseLog(text.slice(0, 10_000_000)).dispose();
  const best = (label, fn) => {
    let ms = Infinity;
    for (let r = 0; r < 3; r++) { const t0 = performance.now(); fn(); ms = Math.min(ms, performance.now() - t0); }
    out.push(label + ": " + (mb / (ms / 1000)).toFixed(0) + " MB/s (" + ms.toFixed(0) + " ms)");
  };
  best("browser wasm parseLog, whole text", () => parseLog(text).dispose());
  best("browser wasm feed, 4 MiB pieces, with callbacks", () => {
    const s = new CombatLogSession({ onFightEnd: () => {} });
    for (let at = 0; at < text.length; at += 4 << 20) s.feed(text.slice(at, at + (4 << 20)));
    s.finish();
    s.dispose();
  });
} catch (e) {
  out.push("failed: " + e);
}
window.benchResult = out;
`;

const built = await esbuild.build({
  stdin: { contents: pageScript, resolveDir: root, loader: "ts" },
  bundle: true,
  format: "esm",
  target: "es2022",
  alias: { "kezo-core": core },
  write: false,
  logLevel: "warning",
});
const bundle = built.outputFiles[0].text;

const browser = await chromium.launch({ executablePath, args: ["--no-sandbox"] });
try {
  const page = await browser.newPage();
  page.on("console", (m) => console.log(`[page] ${m.text()}`));
  const csp = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'";
  await page.route("https://kezo.test/**", (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === "/bench.js") return route.fulfill({ contentType: "text/javascript", body: bundle });
    return route.fulfill({
      contentType: "text/html",
      headers: { "content-security-policy": csp },
      body: '<!doctype html><script type="module" src="bench.js"></script>',
    });
  });
  await page.goto("https://kezo.test/");
  await page.waitForFunction(() => window.benchResult !== undefined, null, { timeout: 600_000 });
  for (const line of await page.evaluate(() => window.benchResult)) console.log(line);
} finally {
  await browser.close();
}
