import { test } from "node:test";
import assert from "node:assert/strict";
import type { ReadBytesChunk, ReadChunk } from "../../analysis/types.ts";
import {
  MAX_READ_BYTES,
  chunkFromBytes,
  decodeLogBytes,
  extensionBytesReader,
  extensionReader,
  type ByteRead,
  type FileExtension,
} from "../file_reader.ts";

const encode = (text: string) => new TextEncoder().encode(text);

/** A file as the extension reads it: bytes from an offset, at most `max`, and the length. */
function reader(file: Uint8Array): (offset: number) => ByteRead {
  return (offset) => {
    const bytes = file.slice(Math.min(offset, file.length), Math.min(file.length, offset + MAX_READ_BYTES));
    return { bytes, size: file.length };
  };
}

test("chunks from raw bytes follow read_from's rules", () => {
  const full = new Uint8Array(MAX_READ_BYTES + 10).fill(0x61); // one long line without a line feed
  const cases: [string, Uint8Array, number, ReadChunk][] = [
    ["whole lines", encode("a\nb\n"), 0, { text: "a\nb\n", offset: 4, size: 4 }],
    ["a last line still being written waits", encode("a\nb"), 0, { text: "a\n", offset: 2, size: 3 }],
    ["only a partial line left", encode("a\nb"), 2, { text: "", offset: 2, size: 3 }],
    ["at the end", encode("a\n"), 2, { text: "", offset: 2, size: 2 }],
    ["past the end: the file was cut, read again from its start", encode("x\n"), 9, { text: "x\n", offset: 2, size: 2 }],
    ["a full chunk without a line feed is handed out whole", full, 0, { text: "a".repeat(MAX_READ_BYTES), offset: MAX_READ_BYTES, size: full.length }],
    ["not UTF-8: one character per byte", new Uint8Array([0x4d, 0xf6, 0x0a]), 0, { text: "M\u00f6\n", offset: 3, size: 3 }],
    ["a byte order mark stays", new Uint8Array([0xef, 0xbb, 0xbf, 0x61, 0x0a]), 0, { text: "\ufeffa\n", offset: 5, size: 5 }],
  ];
  for (const [name, file, offset, want] of cases) assert.deepEqual(chunkFromBytes(reader(file), offset), want, name);
});

test("a file that is not held, or read short, is told apart", () => {
  assert.equal(chunkFromBytes(() => null, 0), null);
  const short = () => ({ bytes: encode("a\n"), size: 10 });
  assert.throws(() => chunkFromBytes(short, 0), /failed to fill whole buffer/);
});

test("the browser's picked files decode by the same rule", () => {
  assert.equal(decodeLogBytes(new Uint8Array([0xef, 0xbb, 0xbf, 0x61])), "\ufeffa");
});

/** A fake extension holding the files the program handed over. */
function fakeExtension(files: Record<string, string>, grantable: Set<string>) {
  const held = new Map<string, Uint8Array>();
  const opens: string[] = [];
  const ext: FileExtension = {
    read: (path, offset) => {
      const file = held.get(path);
      return file ? reader(file)(offset) : null;
    },
    open: (path, done) => {
      opens.push(path);
      const text = files[path];
      const ok = grantable.has(path) && text !== undefined;
      if (ok) held.set(path, encode(text));
      queueMicrotask(() => done(ok, ok ? "" : "not a file this page may read"));
    },
  };
  return { ext, opens, held };
}

test("reads through the extension ask for a file once and fall back to read_from when refused", async () => {
  const { ext, opens, held } = fakeExtension({ "/logs/a.txt": "a\n", "/etc/secret": "s\n" }, new Set(["/logs/a.txt"]));
  const viaHost: string[] = [];
  const read = extensionReader(ext, async (path, offset) => {
    viaHost.push(path);
    return { text: "host", offset, size: 0 };
  });
  assert.deepEqual(await read("/logs/a.txt", 0), { text: "a\n", offset: 2, size: 2 });
  assert.deepEqual(await read("/logs/a.txt", 2), { text: "", offset: 2, size: 2 });
  assert.deepEqual(opens, ["/logs/a.txt"]);
  assert.equal((await read("/etc/secret", 0)).text, "host");
  assert.deepEqual(viaHost, ["/etc/secret"]);
  // A log replaced under the same name is let go by the extension and asked for again.
  held.delete("/logs/a.txt");
  assert.deepEqual(await read("/logs/a.txt", 0), { text: "a\n", offset: 2, size: 2 });
  assert.deepEqual(opens, ["/logs/a.txt", "/etc/secret", "/logs/a.txt"]);
  await assert.rejects(
    extensionReader({ read: () => ({ bytes: new Uint8Array(1), size: 5 }), open: () => undefined }, async () => {
      throw new Error("unused");
    })("/logs/a.txt", 0),
    (e) => e === "failed to fill whole buffer",
  );
});

test("bytes through the extension: one buffer for every piece, let go at the end; refused files as text", async () => {
  const big = new Uint8Array(MAX_READ_BYTES + 4).fill(0x61);
  big[10] = 0x0a;
  big[big.length - 1] = 0x0a;
  const { ext, opens } = fakeExtension({ "/logs/a.txt": "", "/etc/secret": "s\n" }, new Set(["/logs/a.txt"]));
  const files = new Map([["/logs/a.txt", big]]);
  const targets: Uint8Array[] = [];
  ext.readInto = (path, offset, target) => {
    const file = files.get(path);
    if (!file || !opens.includes(path)) return null;
    targets.push(target);
    const bytes = file.subarray(Math.min(offset, file.length), Math.min(file.length, offset + target.length));
    target.set(bytes);
    return { read: bytes.length, size: file.length };
  };
  const read = extensionBytesReader(ext, async (path, offset) => ({ text: `host ${path}`, offset, size: 0 }));
  const bytesOf = (chunk: ReadChunk | ReadBytesChunk) => {
    assert.ok("bytes" in chunk);
    return chunk;
  };
  const first = bytesOf(await read("/logs/a.txt", 0));
  assert.deepEqual([first.bytes.length, first.offset, first.size], [11, 11, big.length]);
  const last = bytesOf(await read("/logs/a.txt", 11));
  assert.deepEqual([last.bytes.length, last.offset], [big.length - 11, big.length]);
  assert.equal(targets[0], targets[1], "the second piece is read into the first one's buffer");
  // At the end of the file the buffer is let go: the next file gets a new one.
  await read("/logs/a.txt", 0);
  assert.notEqual(targets[2], targets[1]);
  assert.deepEqual(await read("/etc/secret", 0), { text: "host /etc/secret", offset: 0, size: 0 });
});

test("bytes through the extension without readInto come in a fresh array each", async () => {
  const { ext } = fakeExtension({ "/logs/a.txt": "a\nb\n" }, new Set(["/logs/a.txt"]));
  const read = extensionBytesReader(ext, async () => assert.fail("not through the host"));
  const chunk = await read("/logs/a.txt", 0);
  assert.ok("bytes" in chunk);
  assert.deepEqual([decodeLogBytes(chunk.bytes), chunk.offset, chunk.size], ["a\nb\n", 4, 4]);
});

test("reading bytes piece after piece gives the page a turn of the event loop every so often, not every piece", async () => {
  const { ext } = fakeExtension({ "/logs/a.txt": "a\n".repeat(10) }, new Set(["/logs/a.txt"]));
  let clock = 0;
  const read = extensionBytesReader(ext, async () => assert.fail("not through the host"), () => clock);
  // Counts the turns the reader takes (timers of 0 ms), letting them run as usual.
  let turns = 0;
  const realSetTimeout = globalThis.setTimeout;
  globalThis.setTimeout = ((fn: () => void, ms?: number) => {
    if (!ms) turns++;
    return realSetTimeout(fn, ms);
  }) as typeof setTimeout;
  try {
    const taken: number[] = [];
    for (const at of [0, 100, 200, 1000]) {
      clock = at;
      const before = turns;
      await read("/logs/a.txt", 0);
      taken.push(turns - before);
    }
    // A turn first, then none within the busy spell, then one again once it has lasted.
    assert.deepEqual(taken, [1, 0, 0, 1]);
  } finally {
    globalThis.setTimeout = realSetTimeout;
  }
});
