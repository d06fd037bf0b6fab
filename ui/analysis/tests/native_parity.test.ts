// The WebAssembly core gives the same stored fights as the native core (kezo-cli parse --json)
// on the same logs, however the text is cut into pieces for feed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { CombatLogSession, generateDemoLog, logFileMidnight, toStored } from "../index.ts";
import type { StoredFight } from "../types.ts";

const cli = process.env["KEZO_CLI"];
const haveCli = cli !== undefined && existsSync(cli);
const corpusDir = process.env["KEZO_CORPUS_DIR"] ?? path.join(import.meta.dirname, "../../../tests/data/real-logs");
const workDir = mkdtempSync(path.join(tmpdir(), "kezo-parity-"));

/** The text the host hands the pages: whole lines only, UTF-8 when valid, else a char per byte. */
function hostText(bytes: Buffer): string {
  const whole = bytes.subarray(0, bytes.lastIndexOf(0x0a) + 1);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(whole);
  } catch {
    return whole.toString("latin1");
  }
}

/** Pieces of the text: fixed sizes, or pseudo-random sizes from 1 to 200 for "random". */
function* pieces(text: string, size: number | "random"): Generator<string> {
  let seed = 7;
  for (let pos = 0; pos < text.length; ) {
    let n: number;
    if (size === "random") {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      n = 1 + (seed % 200);
    } else {
      n = size;
    }
    yield text.slice(pos, pos + n);
    pos += n;
  }
}

function wasmStored(text: string, fileName: string, size: number | "random", withEvents: boolean): StoredFight[] {
  const midnight = logFileMidnight(fileName);
  const ended: number[] = [];
  const session = new CombatLogSession(withEvents ? { onFightEnd: (f) => ended.push(f.id) } : undefined);
  try {
    for (const piece of pieces(text, size)) session.feed(piece);
    session.finish();
    const fights = session.fights;
    if (withEvents) assert.deepEqual(ended, fights.map((f) => f.id), "every kept fight ends once, in order");
    return fights.map((f) => toStored(f, midnight, fileName));
  } finally {
    session.dispose();
  }
}

/** The file's bytes in read_from's pieces (whole lines, at most 4 MiB), fed as bytes with events, as the main window opens a log. */
function wasmStoredFromBytes(bytes: Buffer, fileName: string): StoredFight[] {
  const session = new CombatLogSession({ onFightEnd: () => undefined });
  try {
    for (let at = 0; at < bytes.length; ) {
      const piece = bytes.subarray(at, at + 4 * 1024 * 1024);
      const end = piece.lastIndexOf(0x0a) + 1;
      if (end === 0) break;
      session.feedBytes(piece.subarray(0, end));
      at += end;
    }
    session.finish();
    return session.fights.map((f) => toStored(f, logFileMidnight(fileName), fileName));
  } finally {
    session.dispose();
  }
}

function bigGeneratedLog(): string {
  let text = "";
  for (let i = 0; i < 8; i++) {
    text += generateDemoLog({ seconds: 400, seed: i + 1, startClock: `${10 + i}:00:00`, bossName: `Boss ${i}` });
  }
  return text;
}

interface LogCase {
  name: string;
  fileName: string;
  bytes: () => Buffer;
  sizes: (number | "random")[];
}

const cases: LogCase[] = [
  {
    name: "demo",
    fileName: "demo.txt",
    bytes: () => Buffer.from(generateDemoLog()),
    sizes: [Number.MAX_SAFE_INTEGER, 4096, "random"],
  },
  {
    name: "large generated log with a date in its name",
    fileName: "combat_2024-03-09_10_00_00_000000.txt",
    bytes: () => Buffer.from(bigGeneratedLog()),
    sizes: [Number.MAX_SAFE_INTEGER, 65536, 977],
  },
];
const corpusFiles = readdirSync(corpusDir).filter((f) => f.endsWith(".txt"));
assert.ok(corpusFiles.length > 0, `no real logs in ${corpusDir}`);
for (const file of corpusFiles) {
  cases.push({
    name: `corpus ${file}`,
    fileName: file,
    bytes: () => readFileSync(path.join(corpusDir, file)),
    sizes: [Number.MAX_SAFE_INTEGER, 4093],
  });
}

for (const c of cases) {
  test(`${c.name}: the same fights whatever the piece sizes, and as the native core`, (t) => {
    const bytes = c.bytes();
    const text = hostText(bytes);
    const results = c.sizes.map((size, i) => JSON.stringify(wasmStored(text, c.fileName, size, i % 2 === 1)));
    assert.ok((JSON.parse(results[0]!) as StoredFight[]).length > 0, "the log holds fights");
    for (let i = 1; i < results.length; i++) {
      assert.ok(results[i] === results[0], `pieces of ${String(c.sizes[i])} give the same fights as one piece`);
    }
    const fromBytes = JSON.stringify(wasmStoredFromBytes(bytes, c.fileName));
    assert.ok(fromBytes === results[0], "the file's bytes fed as read_from cuts them give the same fights as its text");
    if (!haveCli) {
      t.diagnostic("kezo-cli not built: native comparison skipped");
      return;
    }
    const file = path.join(workDir, c.fileName);
    writeFileSync(file, bytes);
    const native = execFileSync(cli!, ["parse", "--json", file], { encoding: "utf8", maxBuffer: 1 << 30 });
    assert.ok(native.trimEnd() === results[0], "the WebAssembly core's JSON equals kezo-cli's byte for byte");
  });
}
