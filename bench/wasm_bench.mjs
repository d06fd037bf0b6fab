#!/usr/bin/env node
// Throughput of the WebAssembly core under node, through the pages' own wrapper (ui/analysis):
//
//   node bench/wasm_bench.mjs [--core build/wasm/kezo_core.mjs] [--mb 100] [--cli build/cli/kezo-cli]
//                             [--bench build/bench/kezo-bench] [--runs 3]
//
// Generates a log of back-to-back demo fights (each with its own boss, seed, length and start),
// then measures parseLog on the whole text, and feed in 4 MiB pieces with callbacks as the main
// window opens a file. With --cli, the native `kezo-cli summary` on the same bytes is timed for
// comparison (it includes reading the file). With --bench, the core alone is compared on the same
// bytes: kezo-bench writes its generated log, the WebAssembly core parses it from bytes already in
// its memory (no text encoding), and kezo-bench's native parseLog is timed on the same log, one
// after the other in each round. Figures go into the issue notes, not into tests.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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
const nativeBench = arg("--bench");
const runs = Number(arg("--runs", "3"));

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

  if (nativeBench) {
    const file = path.join(work, "bench.txt");
    const env = { ...process.env, KEZO_BENCH_MB: String(megabytes) };
    execFileSync(nativeBench, [], { env: { ...env, KEZO_BENCH_WRITE: file } });
    const bytes = readFileSync(file);
    const { default: createKezoCore } = await import(pathToFileURL(core).href);
    const module = await createKezoCore();
    const at = module._malloc(bytes.length);
    module.HEAPU8.set(bytes, at);
    const parseBytes = () => {
      const session = module._kz_session_new(0, 0);
      const t0 = performance.now();
      if (module._kz_session_feed(session, at, bytes.length) !== 0 || module._kz_session_finish(session) !== 0) {
        throw new Error("the core refused the log");
      }
      const ms = performance.now() - t0;
      module._kz_session_free(session);
      return ms;
    };
    parseBytes(); // warm-up, and the memory grown once
    const nativeMs = () => {
      const out = execFileSync(nativeBench, ["--benchmark_filter=BM_ParseLog/", "--benchmark_format=json"], {
        env,
        maxBuffer: 1 << 26,
      });
      return JSON.parse(out.toString()).benchmarks[0].real_time;
    };
    const wasmTimes = [];
    const nativeTimes = [];
    for (let r = 0; r < runs; r++) {
      wasmTimes.push(parseBytes());
      nativeTimes.push(nativeMs());
    }
    const mbOf = bytes.length / 1e6;
    const stats = (t) => {
      const sorted = [...t].sort((a, b) => a - b);
      return [sorted[0], sorted[Math.floor((sorted.length - 1) / 2)]];
    };
    const [wMin, wMed] = stats(wasmTimes);
    const [nMin, nMed] = stats(nativeTimes);
    const line = (label, lo, med) =>
      console.log(`${label}: min ${lo.toFixed(0)} ms (${(mbOf / (lo / 1000)).toFixed(0)} MB/s), median ${med.toFixed(0)} ms`);
    console.log(`kezo-bench log: ${mbOf.toFixed(1)} MB, ${runs} rounds`);
    line("wasm core parseLog, bytes in", wMin, wMed);
    line("native parseLog (kezo-bench)", nMin, nMed);
    console.log(`wasm / native speed: ${(nMin / wMin).toFixed(2)} min, ${(nMed / wMed).toFixed(2)} median`);
    module._free(at);
  }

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
