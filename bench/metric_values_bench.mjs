#!/usr/bin/env node
// Cost of ranking a fight's rows for one metric (metricValues, once per render and metric) in
// the pages' wrapper of the WebAssembly core, on the render benchmark's 24-actor fight: µs per
// call, min and median of several runs of 2,000 calls.
//
//   node bench/metric_values_bench.mjs [--core build/wasm/kezo_core.mjs] [--runs 9]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import * as esbuild from "esbuild";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(here);
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const core = path.resolve(arg("--core", path.join(root, "build", "wasm", "kezo_core.mjs")));
const runs = Number(arg("--runs", "9"));
const CALLS = 2000;

const work = mkdtempSync(path.join(tmpdir(), "kezo-metric-bench-"));
try {
  const out = path.join(work, "bench.mjs");
  await esbuild.build({
    stdin: {
      contents: `export { bigFight } from "./ui_render_fight.ts"; export { METRICS, metricValues } from "../ui/analysis/index.ts";`,
      resolveDir: here,
      loader: "ts",
    },
    bundle: true,
    platform: "node",
    format: "esm",
    alias: { "kezo-core": core },
    outfile: out,
    logLevel: "warning",
  });
  const { bigFight, METRICS, metricValues } = await import(pathToFileURL(out).href);
  const fight = bigFight();
  for (let i = 0; i < 200; i++) for (const m of METRICS) metricValues(fight, m.id); // warm-up
  const perCall = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    for (let i = 0; i < CALLS; i++) metricValues(fight, METRICS[i % METRICS.length].id);
    perCall.push(((performance.now() - t0) * 1000) / CALLS);
  }
  perCall.sort((a, b) => a - b);
  const median = perCall[Math.floor(perCall.length / 2)];
  console.log(
    `metricValues, ${fight.rows.length} rows: min ${perCall[0].toFixed(2)} µs, median ${median.toFixed(2)} µs per call (${runs} runs of ${CALLS})`,
  );
} finally {
  rmSync(work, { recursive: true, force: true });
}
