#!/usr/bin/env node
// Builds the two pages into one folder: index.html and overlay.html with their scripts (bundled
// by esbuild, the WebAssembly core inside) and style sheets under assets/ with content-hashed
// names, and icon.svg.
//
//   node ui/build.mjs [--out DIR] [--core PATH]
//
// DIR (or KEZO_UI_OUT) defaults to ui/dist; PATH (or KEZO_CORE_MODULE) is the core's ES module
// built by analysis/wasm, by default build/wasm/kezo_core.mjs.
//
// The pages refer to their sources as they lie in the tree (href="theme.css",
// src="../main/main.ts"); every such reference is rewritten to the built file's name.
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { copyFile, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const uiDir = path.dirname(fileURLToPath(import.meta.url));
const rootDir = path.dirname(uiDir);
const pagesDir = path.join(uiDir, "pages");

function option(name, envName, fallback) {
  const i = process.argv.indexOf(name);
  if (i >= 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  return process.env[envName] || fallback;
}

const outDir = path.resolve(option("--out", "KEZO_UI_OUT", path.join(uiDir, "dist")));
const coreModule = path.resolve(option("--core", "KEZO_CORE_MODULE", path.join(rootDir, "build", "wasm", "kezo_core.mjs")));

const PAGES = [
  { page: "index.html", entry: path.join(uiDir, "main", "main.ts"), name: "main" },
  { page: "overlay.html", entry: path.join(uiDir, "overlay", "overlay.ts"), name: "overlay" },
];
const STYLES = ["theme.css", "main.css", "detail.css", "overlay.css"];

function hashed(name, content) {
  const hash = createHash("sha256").update(content).digest("hex").slice(0, 10);
  const ext = path.extname(name);
  return `assets/${path.basename(name, ext)}-${hash}${ext}`;
}

async function build() {
  if (!existsSync(coreModule)) {
    throw new Error(`the WebAssembly core is missing: ${coreModule} (build the kezo_wasm target)`);
  }
  await rm(outDir, { recursive: true, force: true });
  await mkdir(path.join(outDir, "assets"), { recursive: true });

  // Source file (absolute) -> built name (relative to outDir).
  const built = new Map();

  const result = await esbuild.build({
    entryPoints: Object.fromEntries(PAGES.map((p) => [p.name, p.entry])),
    bundle: true,
    format: "esm",
    target: "es2022",
    platform: "browser",
    minify: true,
    legalComments: "none",
    outdir: path.join(outDir, "assets"),
    entryNames: "[name]-[hash]",
    alias: { "kezo-core": coreModule },
    metafile: true,
    logLevel: "warning",
  });
  for (const [file, meta] of Object.entries(result.metafile.outputs)) {
    if (!meta.entryPoint) continue;
    built.set(path.resolve(rootDir, meta.entryPoint), path.relative(outDir, path.resolve(rootDir, file)));
  }

  for (const style of STYLES) {
    const source = path.join(pagesDir, style);
    const content = await readFile(source);
    const name = hashed(style, content);
    await writeFile(path.join(outDir, name), content);
    built.set(source, name);
  }
  await copyFile(path.join(pagesDir, "icon.svg"), path.join(outDir, "icon.svg"));
  built.set(path.join(pagesDir, "icon.svg"), "icon.svg");

  for (const { page } of PAGES) {
    const html = await readFile(path.join(pagesDir, page), "utf8");
    const rewritten = html.replace(/\b(src|href)="([^"]+)"/g, (whole, attr, ref) => {
      if (/^[a-z]+:/i.test(ref) || ref.startsWith("#")) return whole;
      const target = built.get(path.resolve(pagesDir, ref));
      if (target === undefined) throw new Error(`${page}: no built file for ${attr}="${ref}"`);
      return `${attr}="${target}"`;
    });
    await writeFile(path.join(outDir, page), rewritten);
  }
  return outDir;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  build().then(
    (dir) => console.log(`pages built in ${dir}`),
    (error) => {
      console.error(error instanceof Error ? error.message : error);
      process.exit(1);
    },
  );
}
