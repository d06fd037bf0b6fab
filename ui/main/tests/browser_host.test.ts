import { test } from "node:test";
import assert from "node:assert/strict";
import { MAX_READ_BYTES, createBrowserHostBridge, decodeLogBytes, readBlob } from "../browser_host.ts";

const bytes = (...values: number[]) => new Uint8Array(values);

test("log bytes decode by the host's rule: UTF-8 when all of it is, else one character per byte", () => {
  const cases: [string, Uint8Array, string][] = [
    ["ASCII", new TextEncoder().encode("[20:00:00.000] a\n"), "[20:00:00.000] a\n"],
    ["UTF-8", new TextEncoder().encode("Vexa Mörn\n"), "Vexa Mörn\n"],
    ["Windows-1252 o-umlaut", bytes(0x4d, 0xf6, 0x0a), "M\u00f6\n"],
    // 0x80-0x9f stay Latin-1 control characters, as the host decodes them (not cp1252 glyphs).
    ["a byte 0x80", bytes(0x80, 0x0a), "\u0080\n"],
    ["a cut UTF-8 sequence", bytes(0xc3), "\u00c3"],
  ];
  for (const [name, input, want] of cases) assert.equal(decodeLogBytes(input), want, name);
});

test("a picked file is read in whole-line chunks up to its end", async () => {
  const line = "x".repeat(1023) + "\n";
  const lines = Math.ceil((MAX_READ_BYTES * 2) / line.length) + 3;
  const text = line.repeat(lines) + "tail without newline";
  const file = new Blob([text]);
  let offset = 0;
  let joined = "";
  let reads = 0;
  for (;;) {
    const chunk = await readBlob(file, offset);
    assert.equal(chunk.size, file.size);
    if (chunk.text === "") break;
    reads++;
    if (chunk.offset < file.size) assert.ok(chunk.text.endsWith("\n"), `read ${reads} ends a line`);
    assert.ok(chunk.offset - offset <= MAX_READ_BYTES);
    joined += chunk.text;
    offset = chunk.offset;
    if (offset >= chunk.size) break;
  }
  assert.equal(joined, text);
  assert.equal(reads, 3);
  assert.deepEqual(await readBlob(file, file.size), { text: "", offset: file.size, size: file.size });
});

test("the bridge reads picked files in the page and saves by download name", async () => {
  const picked = new File(["[20:00:00.000] a\n"], "combat_2026-12-16_21_00_00_000000.txt");
  let offer: File | null = picked;
  const bridge = createBrowserHostBridge(async () => offer);
  const key = await bridge.pickLog("");
  assert.ok(key !== null && key.endsWith("/combat_2026-12-16_21_00_00_000000.txt"), String(key));
  assert.deepEqual(await bridge.readFrom(key!, 0), { text: "[20:00:00.000] a\n", offset: 17, size: 17 });
  // Read from start to end, the same piece comes as the file's bytes.
  const piece = await bridge.pieceReader!()(key!, 0);
  assert.ok("bytes" in piece);
  assert.deepEqual([decodeLogBytes(piece.bytes), piece.offset, piece.size], ["[20:00:00.000] a\n", 17, 17]);
  offer = null;
  assert.equal(await bridge.pickLog(""), null, "a cancelled picker");
  assert.equal(await bridge.pickSave("fight.csv"), "fight.csv");
  assert.equal(await bridge.pickFolder("/"), null);
});
