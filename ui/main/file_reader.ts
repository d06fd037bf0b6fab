// How a log's bytes reach the page. In the desktop program the web process's file extension
// hands the page a file's bytes in a Uint8Array, read from a descriptor the program opened;
// everywhere else (the web preview, the served pages, a program without the extension) the
// host's `read_from` sends them as text. Either way the page gets the same chunks.
import type { ReadBytesChunk, ReadChunk } from "../analysis/types.ts";

/** The most bytes one read takes, as the host's read_from does. */
export const MAX_READ_BYTES = 4 * 1024 * 1024;
const NEWLINE = 0x0a;
const LARGE_PIECE_CHARS = 1024 * 1024;
// How long reading pieces one after another may keep the page from painting and taking input.
const BUSY_MS = 400;

/** Raw bytes of a file from an offset, and the file's length; null when the file is not held. */
export type ByteRead = { bytes: Uint8Array; size: number } | null;

/** What the web process's file extension offers the desktop program's main page. */
export interface FileExtension {
  read(path: string, offset: number, max: number): ByteRead;
  /** As read, into the page's own array (at most its length); `read` is how many bytes it took. */
  readInto?(path: string, offset: number, target: Uint8Array): { read: number; size: number } | null;
  /** Asks the program for the file; `done` learns whether it was handed over. */
  open(path: string, done: (ok: boolean, error: string) => void): void;
  /** Has the web process collect its JavaScript heap once the page's current task is done. */
  collectGarbage?(): void;
}

/** The file extension, where the page runs in the desktop program that loaded it. */
export function fileExtension(): FileExtension | null {
  const ext = (globalThis as { __KEZO_FILES__?: Partial<FileExtension> }).__KEZO_FILES__;
  return ext && typeof ext.read === "function" && typeof ext.open === "function" ? (ext as FileExtension) : null;
}

/**
 * Text of a log's bytes by the host's rule: valid UTF-8 as a whole stays as it is, a byte order
 * mark included; anything else is one character per byte (ISO 8859-1), as the game's older logs are.
 */
export function decodeLogBytes(bytes: Uint8Array): string {
  try {
    return new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    let text = "";
    const piece = 0x8000;
    for (let i = 0; i < bytes.length; i += piece) {
      text += String.fromCharCode(...bytes.subarray(i, i + piece));
    }
    return text;
  }
}

/**
 * Bytes of a chunk that a read hands out, by the host's rule: up to the last line feed, or the
 * whole chunk when it is full and holds none, so that reading always advances. A last line
 * without its line feed waits until the game has written all of it.
 */
export function completeLineBytes(bytes: Uint8Array, chunkIsFull: boolean): number {
  const last = bytes.lastIndexOf(NEWLINE);
  if (last >= 0) return last + 1;
  return chunkIsFull ? bytes.length : 0;
}

/** read_from's chunk as the file's bytes; null when the file is not held (any more). */
export function bytesChunkFrom(read: (offset: number) => ByteRead, offset: number): ReadBytesChunk | null {
  let got = read(offset);
  if (got === null) return null;
  let begin = offset;
  // A file shorter than what the caller has read was replaced or cut: start it again.
  if (offset > got.size) {
    begin = 0;
    got = read(0);
    if (got === null) return null;
  }
  const size = got.size;
  if (begin >= size) return { bytes: new Uint8Array(0), offset: size, size };
  const remaining = size - begin;
  const bytes = got.bytes;
  if (bytes.length < Math.min(remaining, MAX_READ_BYTES)) throw new Error("failed to fill whole buffer");
  const taken = completeLineBytes(bytes, remaining >= MAX_READ_BYTES);
  return { bytes: bytes.subarray(0, taken), offset: begin + taken, size };
}

/** read_from's chunk from raw bytes; null when the file is not held (any more). */
export function chunkFromBytes(read: (offset: number) => ByteRead, offset: number): ReadChunk | null {
  const chunk = bytesChunkFrom(read, offset);
  return chunk && { text: decodeLogBytes(chunk.bytes), offset: chunk.offset, size: chunk.size };
}

// A turn waits for the next frame, so that progress set before it is painted (a bare timer turn
// need not include one); a hidden page gets no frames, hence the timer that ends it anyway.
const FRAME_WAIT_MS = 100;

function nextTurn(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") {
      setTimeout(resolve, 0);
      return;
    }
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      resolve();
    };
    requestAnimationFrame(() => setTimeout(go, 0));
    setTimeout(go, FRAME_WAIT_MS);
  });
}

/**
 * A piece read through the extension; the first read of a file asks the program for it. Null
 * when the program does not hand the file over (or it went away); rejected with the failure text,
 * as the host's commands are.
 */
async function readThroughExtension<T>(ext: FileExtension, path: string, piece: () => T | null): Promise<T | null> {
  const open = () => new Promise<boolean>((resolve) => ext.open(path, (ok) => resolve(ok)));
  try {
    const chunk = piece();
    return chunk === null && (await open()) ? piece() : chunk;
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
}

/**
 * read_from through the file extension: the first read of a file asks the program for it, and a
 * file the program does not hand over (or that went away) is read through `fallback`.
 */
export function extensionReader(
  ext: FileExtension,
  fallback: (path: string, offset: number) => Promise<ReadChunk>,
): (path: string, offset: number) => Promise<ReadChunk> {
  return async (path, offset) => {
    const chunk = await readThroughExtension(ext, path, () =>
      chunkFromBytes((at) => ext.read(path, at, MAX_READ_BYTES), offset),
    );
    if (chunk === null) return fallback(path, offset);
    // The read itself does not wait. After a large piece (opening or catching up on a log) a turn
    // of the event loop lets the page paint its progress, take input and collect what the last
    // piece left, as it could while read_from's answer travelled; following a quiet log sets no
    // timer.
    if (chunk.text.length >= LARGE_PIECE_CHARS) await nextTurn();
    return chunk;
  };
}

/**
 * read_from's pieces through the file extension as the file's bytes, for a caller that hands
 * each piece to the core before it asks for the next: one buffer serves every read, so a piece's
 * bytes hold only until the next read through this reader. The buffer is let go at the end of a
 * file. A file the program does not hand over is read through `fallback`, as text.
 */
export function extensionBytesReader(
  ext: FileExtension,
  fallback: (path: string, offset: number) => Promise<ReadChunk>,
  now: () => number = () => performance.now(),
): (path: string, offset: number) => Promise<ReadChunk | ReadBytesChunk> {
  let buffer: Uint8Array | null = null;
  let lastTurn = -Infinity;
  const read = (path: string, at: number): ByteRead => {
    if (!ext.readInto) return ext.read(path, at, MAX_READ_BYTES);
    buffer ??= new Uint8Array(MAX_READ_BYTES);
    const got = ext.readInto(path, at, buffer);
    return got && { bytes: buffer.subarray(0, got.read), size: got.size };
  };
  return async (path, offset) => {
    // Reads do not wait, and reading a large file piece after piece would keep the page from
    // painting its progress and taking input: every so often it gets a turn of the event loop
    // first. The piece is read after the turn, so that nothing overwrites it before its caller
    // has used it.
    if (now() - lastTurn >= BUSY_MS) {
      await nextTurn();
      lastTurn = now();
    }
    const chunk = await readThroughExtension(ext, path, () => bytesChunkFrom((at) => read(path, at), offset));
    if (chunk === null) return fallback(path, offset);
    if (chunk.offset >= chunk.size) buffer = null;
    return chunk;
  };
}
