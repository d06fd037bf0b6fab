// The host as a page served to the player's own browser sees it: the file commands over HTTP
// (only the log folder), files the player picks read in the page, exports as downloads, and the
// overlay as a second small browser window that hears the main page through a BroadcastChannel.
import type { ReadBytesChunk, ReadChunk } from "../analysis/types.ts";
import { getVersion } from "../shell/app.ts";
import { emitTo } from "../shell/event.ts";
import { servedSecret } from "../shell/served.ts";
import type { ShellServices, ShellWindowHandle } from "./controller.ts";
import { MAX_READ_BYTES, decodeLogBytes } from "./file_reader.ts";
import { hostBridge, type HostBridge } from "./host_bridge.ts";

export { MAX_READ_BYTES, decodeLogBytes };
const PICKED_PREFIX = "picked:";
const NEWLINE = 0x0a;

/** The part of `bytes` up to and including its last newline; all of it at the end of the file or without one. */
export function lineAlignedLength(bytes: Uint8Array, atEnd: boolean): number {
  if (atEnd) return bytes.length;
  const last = bytes.lastIndexOf(NEWLINE);
  return last < 0 ? bytes.length : last + 1;
}

/** Reads a picked file the way read_from reads a log: line-aligned chunks from an offset, as bytes. */
export async function readBlobBytes(file: Blob, offset: number): Promise<ReadBytesChunk> {
  const end = Math.min(file.size, offset + MAX_READ_BYTES);
  if (offset >= file.size) return { bytes: new Uint8Array(0), offset: file.size, size: file.size };
  const bytes = new Uint8Array(await file.slice(offset, end).arrayBuffer());
  const length = lineAlignedLength(bytes, end === file.size);
  return { bytes: bytes.subarray(0, length), offset: offset + length, size: file.size };
}

/** readBlobBytes as text, by read_from's rule. */
export async function readBlob(file: Blob, offset: number): Promise<ReadChunk> {
  const { bytes, offset: next, size } = await readBlobBytes(file, offset);
  return { text: decodeLogBytes(bytes), offset: next, size };
}

/** Asks the browser for one file; null when the player cancels. */
function pickFile(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = ".txt,text/plain";
    input.style.display = "none";
    const done = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener("change", () => done(input.files?.[0] ?? null));
    input.addEventListener("cancel", () => done(null));
    document.body.appendChild(input);
    input.click();
  });
}

function download(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "text/csv" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** The file commands for a browser page: picked files never reach the server. */
export function createBrowserHostBridge(pick: () => Promise<File | null> = pickFile): HostBridge {
  const picked = new Map<string, File>();
  return {
    defaultLogDir: hostBridge.defaultLogDir,
    listLogs: hostBridge.listLogs,
    readFrom: (path, offset) => {
      const file = picked.get(path);
      return file ? readBlob(file, offset) : hostBridge.readFrom(path, offset);
    },
    pieceReader: () => (path, offset) => {
      const file = picked.get(path);
      return file ? readBlobBytes(file, offset) : hostBridge.readFrom(path, offset);
    },
    // The browser decides where a download goes; the name is all the page chooses.
    saveText: async (path, contents) => download(path, contents),
    pickSave: async (defaultPath) => defaultPath,
    pickLog: async () => {
      const file = await pick();
      if (!file) return null;
      const key = `${PICKED_PREFIX}${picked.size + 1}/${file.name}`;
      picked.set(key, file);
      return key;
    },
    // A browser gives pages no folder paths; the log folder is the one the program serves.
    pickFolder: async () => null,
  };
}

const OVERLAY_WINDOW = "kezo-overlay";
const OVERLAY_FEATURES = "popup,width=340,height=300";

/** The overlay as a browser window opened by the main page. */
class OverlayWindow implements ShellWindowHandle {
  private win: Window | null = null;

  async isVisible(): Promise<boolean> {
    return this.win !== null && !this.win.closed;
  }
  async show(): Promise<void> {
    if (await this.isVisible()) {
      this.win?.focus();
      return;
    }
    // The secret goes along so that the overlay knows it runs under the program too.
    const secret = encodeURIComponent(servedSecret() ?? "");
    this.win = window.open(`overlay.html?secret=${secret}`, OVERLAY_WINDOW, OVERLAY_FEATURES);
  }
  async hide(): Promise<void> {
    this.win?.close();
    this.win = null;
  }
}

/** What the shell offers beyond the file commands, as far as a browser can offer it. */
export function createBrowserServices(): ShellServices {
  const overlay = new OverlayWindow();
  return {
    getVersion,
    // The browser build updates by a new download; nothing to check or restart here.
    checkUpdate: async () => null,
    relaunch: () => Promise.reject("a browser page cannot restart the program"),
    findWindow: async (label) => (label === "overlay" ? overlay : null),
    emitTo,
  };
}
