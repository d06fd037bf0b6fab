#!/usr/bin/env node
// Runs TypeScript tests under node's test runner. Node 18 and 20 cannot run .ts themselves, so each test
// file is first bundled by esbuild (with the WebAssembly core under its module name) into one
// .mjs file, which `node --test` then runs.
//
//   node ui/run-node-test.mjs [--core PATH] [--out DIR] TEST.ts...
//
// PATH (or KEZO_CORE_MODULE): the core's ES module, by default build/wasm/kezo_core.mjs.
// DIR (or KEZO_TEST_OUT): where the bundles go, by default build/ui-tests. Keep it inside the
// repository, so that npm packages the tests import (left outside the bundle) are found.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const uiDir = path.dirname(fileURLToPath(import.meta.url));
const rootDir = path.dirname(uiDir);

const args = process.argv.slice(2);
const options = { core: process.env.KEZO_CORE_MODULE, out: process.env.KEZO_TEST_OUT };
const files = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--core" || args[i] === "--out") options[args[i].slice(2)] = args[++i];
  else files.push(path.resolve(args[i]));
}
const core = path.resolve(options.core ?? path.join(rootDir, "build", "wasm", "kezo_core.mjs"));
const out = path.resolve(options.out ?? path.join(rootDir, "build", "ui-tests"));
if (files.length === 0) {
  console.error("usage: run-node-test.mjs [--core PATH] [--out DIR] TEST.ts...");
  process.exit(2);
}
if (!existsSync(core)) {
  console.error(`the WebAssembly core is missing: ${core} (build the kezo_wasm target)`);
  process.exit(1);
}

const bundles = [];
for (const file of files) {
  // One bundle per test file, named after its place in the tree so parallel runs do not collide.
  const name = path.relative(uiDir, file).replace(/[\\/]/g, "__").replace(/\.ts$/, ".mjs");
  const outfile = path.join(out, name);
  await esbuild.build({
    entryPoints: [file],
    bundle: true,
    format: "esm",
    platform: "node",
    target: "node18",
    packages: "external",
    alias: { "kezo-core": core },
    sourcemap: "inline",
    outfile,
    logLevel: "warning",
    // Test files find their fixtures relative to their own source folder.
    define: { "import.meta.dirname": JSON.stringify(path.dirname(file)) },
  });
  bundles.push(outfile);
}

const run = spawnSync(process.execPath, ["--enable-source-maps", "--test", ...bundles], { stdio: "inherit" });
process.exit(run.status ?? 1);
