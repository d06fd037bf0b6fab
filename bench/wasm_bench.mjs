#!/usr/bin/env node
// Throughput of the WebAssembly core under node, through the pages' own wrapper (ui/analysis):
//
//   node bench/wasm_bench.mjs [--core build/wasm/kezo_core.mjs] [--mb 100] [--cli build/cli/kezo-cli]
//
// Generates a log of back-to-back demo fights (each with its own boss, seed, length and start),
// then measures parseLog on the whole text, and feed in 4 MiB pieces with callbacks as the main
// window opens a file. With --cli, the native `kezo-cli summary` on the same bytes is timed for
// comparison (it includes reading the file). Figures go into the issue notes, not into tests.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import * as esbuild from "esbuild";

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const core = path.resolve(arg("--core", process.env.KEZO_CORE_MODULE ?? path.join(root, "build/wasm/kezo_core.mjs")));
const megabytes = Number(arg("--mb", "100"));
const cli = arg("--cli", process.env.KEZO_CLI);

const work = mkdtempSync(path.join(tmpdir(), "kezo-wasm-bench-"));
try {
  const bundle = path.join(work, "analysis.mjs");
  await esbuild.build({
    entryPoints: [path.join(root, "ui/analysis/index.ts")],
    bundle: true,
    format: "esm",
    platform: "node",
    alias: { "kezo-core": core },
    outfile: bundle,
    logLevel: "warning",
  });
  const { CombatLogSession, generateDemoLog, parseLog } = await import(pathToFileURL(bundle).href);

  const parts = [];
  let units = 0;
  for (let i = 0; units < megabytes * 1e6; i++) {
    const minute = (i * 7) % 1440;
    const text = generateDemoLog({
      seconds: 120 + (i % 6) * 45,
      seed: i + 1,
      bossName: `Bench Boss ${i % 97}`,
      startClock: `${Math.floor(minute / 60)}:${minute % 60}:00`,
    });
    parts.push(text);
    units += text.length;
  }
  const text = parts.join("");
  const bytes = Buffer.byteLength(text);
  const mb = bytes / 1e6;
  const lines = text.split("\n").length - 1;
  console.log(`log: ${mb.toFixed(1)} MB, ${lines} lines, ${parts.length} generated fights`);

  const time = (fn) => {
    const t0 = performance.now();
    const result = fn();
    return [performance.now() - t0, result];
  };
  const best = (label, runs, fn) => {
    let bestMs = Infinity;
    let detail = "";
    for (let r = 0; r < runs; r++) {
      const [ms, d] = time(fn);
      if (ms < bestMs) [bestMs, detail] = [ms, d];
    }
    console.log(`${label}: ${(mb / (bestMs / 1000)).toFixed(0)} MB/s, ${((lines / bestMs) * 1000 / 1e6).toFixed(2)} M lines/s (${bestMs.toFixed(0)} ms${detail ? `, ${detail}` : ""})`);
  };

  parseLog(text.slice(0, 10_000_000)).dispose(); // warm-up
  best("wasm parseLog, whole text", 3, () => {
    const s = parseLog(text);
    const n = s.fights.length;
    s.dispose();
    return `${n} fights`;
  });
  best("wasm feed, 4 MiB pieces, with callbacks", 3, () => {
    let ended = 0;
    const s = new CombatLogSession({ onFightEnd: () => ended++ });
    const piece = 4 << 20;
    for (let at = 0; at < text.length; at += piece) s.feed(text.slice(at, at + piece));
    s.finish();
    s.dispose();
    return `${ended} fights ended`;
  });
  const encoder = new TextEncoder();
  const target = new Uint8Array(3 * (1 << 20));
  const [encodeMs] = time(() => {
    for (let at = 0; at < text.length; at += 1 << 20) encoder.encodeInto(text.slice(at, at + (1 << 20)), target);
  });
  console.log(`of which encodeInto alone: ${encodeMs.toFixed(0)} ms (${(mb / (encodeMs / 1000)).toFixed(0)} MB/s)`);

  if (cli) {
    const file = path.join(work, "combat_2024-01-01_00_00_00_000000.txt");
    writeFileSync(file, text);
    best("native kezo-cli summary (reads the file)", 3, () => {
      execFileSync(cli, ["summary", file], { maxBuffer: 1 << 30 });
      return "";
    });
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
