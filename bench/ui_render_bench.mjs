#!/usr/bin/env node
// Render time of the main window's fight view for a 24-actor, 10-minute fight (median of 100
// renders): the markup alone in node, and the whole page with style and layout in chromium;
// then the frame rate of the web preview while the demo plays at speed 6.
//
//   node bench/ui_render_bench.mjs [--core build/wasm/kezo_core.mjs] [--dist build/ui/dist]
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import * as esbuild from "esbuild";
import { launch, serve } from "../tests/e2e/preview/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(here);
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const core = path.resolve(arg("--core", path.join(root, "build", "wasm", "kezo_core.mjs")));
const dist = path.resolve(arg("--dist", path.join(root, "build", "ui", "dist")));
const RUNS = 100;
const DEMO_SAMPLE_MS = 10_000;

const work = mkdtempSync(path.join(tmpdir(), "kezo-render-bench-"));
const site = path.join(work, "site");
const entry = path.join(here, "ui_render_fight.ts");
const common = { entryPoints: [entry], bundle: true, alias: { "kezo-core": core }, logLevel: "warning" };
await esbuild.build({ ...common, platform: "node", format: "esm", outfile: path.join(work, "node.mjs") });
cpSync(dist, site, { recursive: true });
await esbuild.build({
  stdin: { contents: `import * as b from "./ui_render_fight.ts"; globalThis.kezoBench = b;`, resolveDir: here, loader: "ts" },
  bundle: true, alias: { "kezo-core": core }, logLevel: "warning",
  platform: "browser", format: "esm", outfile: path.join(site, "bench.js"),
});
// The page's own styles, with the bench script in place of the main window's.
const index = readFileSync(path.join(site, "index.html"), "utf8");
writeFileSync(path.join(site, "bench.html"), index.replace(/<script type="module" src="[^"]+"><\/script>/, `<script type="module" src="bench.js"></script>`));

const b = await import(pathToFileURL(path.join(work, "node.mjs")).href);
const fight = b.bigFight();
const state = b.benchState(fight);
const markup = b.timeRuns(RUNS, () => b.renderFightView(state, fight));
const size = b.renderFightView(state, fight).length;
console.log(`fight view markup, node:               median ${b.median(markup).toFixed(2)} ms of ${RUNS} (${(size / 1024).toFixed(0)} KiB)`);

const server = await serve(site);
const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}bench.html`);
  await page.waitForFunction(() => globalThis.kezoBench !== undefined);
  const page2 = await page.evaluate((runs) => globalThis.kezoBench.pageRenderMedians(runs), RUNS);
  console.log(`whole page from nothing + layout, chromium: median ${page2.fresh.toFixed(2)} ms of ${RUNS}`);
  console.log(`one live render patched + layout, chromium: median ${page2.live.toFixed(2)} ms of ${RUNS}`);

  // Frames the page paints per second while the demo plays and re-renders at speed 6.
  await page.goto(`${server.url}index.html?demo`);
  await page.waitForSelector(".fight.live");
  const fps = await page.evaluate(
    (ms) =>
      new Promise((done) => {
        let frames = 0;
        let longest = 0;
        let last = performance.now();
        const t0 = last;
        const tick = (now) => {
          frames++;
          longest = Math.max(longest, now - last);
          last = now;
          if (now - t0 < ms) requestAnimationFrame(tick);
          else done({ fps: (frames * 1000) / (now - t0), longest });
        };
        requestAnimationFrame(tick);
      }),
    DEMO_SAMPLE_MS,
  );
  console.log(`demo at speed 6, chromium headless:     ${fps.fps.toFixed(1)} frames/s over ${DEMO_SAMPLE_MS / 1000} s, longest frame ${fps.longest.toFixed(1)} ms`);
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
