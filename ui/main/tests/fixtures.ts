import type { LogFileInfo, ReadChunk } from "../../analysis/types.ts";

const clock = (ms: number) => {
  const pad = (n: number, w = 2) => String(n).padStart(w, "0");
  return `${pad(Math.floor(ms / 3_600_000))}:${pad(Math.floor(ms / 60_000) % 60)}:${pad(Math.floor(ms / 1000) % 60)}.${pad(ms % 1000, 3)}`;
};

/** Log lines of one fight of the owner "Me" against a boss: enter, one hit per second, exit. */
export function fightLines(startMs: number, seconds: number, target = "Target Dummy"): string[] {
  const me = "@Me#690000000000001|(0.00,0.00,0.00,0.00)|(400000/400000)";
  const lines = [`[${clock(startMs)}] [${me}] [] [] [Event {836045448945472}: EnterCombat {836045489733632}]`];
  for (let s = 0; s <= seconds; s++) {
    lines.push(
      `[${clock(startMs + s * 1000)}] [${me}] [${target} {900}:1|(0.00,0.00,0.00,0.00)|(100/500000)] ` +
        `[Strike {901}] [ApplyEffect {836045448945477}: Damage {836045448945501}] (1000 energy {902}) <1000.0>`,
    );
  }
  lines.push(
    `[${clock(startMs + seconds * 1000 + 500)}] [${me}] [] [] [Event {836045448945472}: ExitCombat {836045489733633}]`,
  );
  return lines;
}

/** Files in memory, read the way the host reads them: whole lines, bounded chunks, UTF-8 bytes. */
export class FakeFolder {
  files = new Map<string, { bytes: Uint8Array; modified: number }>();
  failNext: string | null = null;
  chunkLimit = 1 << 22;
  listCalls = 0;

  write(name: string, text: string, modified = Date.now()): void {
    this.files.set(name, { bytes: new TextEncoder().encode(text), modified });
  }

  append(name: string, text: string): void {
    const old = this.files.get(name);
    const add = new TextEncoder().encode(text);
    const bytes = new Uint8Array((old?.bytes.length ?? 0) + add.length);
    if (old) bytes.set(old.bytes);
    bytes.set(add, old?.bytes.length ?? 0);
    this.files.set(name, { bytes, modified: (old?.modified ?? 0) + 1 });
  }

  async listLogs(dir: string): Promise<LogFileInfo[]> {
    this.listCalls++;
    this.maybeFail();
    return [...this.files.entries()]
      .map(([name, f]) => ({ path: `${dir}/${name}`, name, size: f.bytes.length, modified: f.modified }))
      .sort((a, b) => b.modified - a.modified || (a.name < b.name ? 1 : -1));
  }

  async readFrom(path: string, offset: number): Promise<ReadChunk> {
    this.maybeFail();
    const name = path.slice(path.lastIndexOf("/") + 1);
    const file = this.files.get(name);
    if (!file) throw "No such file or directory (os error 2)";
    const size = file.bytes.length;
    const from = offset > size ? 0 : offset;
    let end = Math.min(size, from + this.chunkLimit);
    const lastLf = file.bytes.subarray(from, end).lastIndexOf(10);
    end = lastLf < 0 ? from : from + lastLf + 1;
    return { text: new TextDecoder().decode(file.bytes.subarray(from, end)), offset: end, size };
  }

  private maybeFail(): void {
    if (this.failNext !== null) {
      const text = this.failNext;
      this.failNext = null;
      throw text;
    }
  }
}

/** Timers and clocks under the test's control. */
export class FakeTime {
  now = 1_700_000_000_000;
  mono = 0;
  private nextId = 1;
  intervals = new Map<number, { fn: () => void; ms: number; due: number }>();
  timeouts = new Map<number, { fn: () => void; due: number }>();
  frames: (() => void)[] = [];

  setInterval = (fn: () => void, ms: number): unknown => {
    const id = this.nextId++;
    this.intervals.set(id, { fn, ms, due: this.mono + ms });
    return id;
  };
  clearInterval = (handle: unknown): void => {
    this.intervals.delete(handle as number);
  };
  setTimeout = (fn: () => void, ms: number): unknown => {
    const id = this.nextId++;
    this.timeouts.set(id, { fn, due: this.mono + ms });
    return id;
  };
  requestFrame = (fn: () => void): number => {
    this.frames.push(fn);
    return this.frames.length;
  };
  monotonicNow = (): number => this.mono;

  /** Runs one animation frame's callbacks. */
  frame(): void {
    const due = this.frames;
    this.frames = [];
    for (const fn of due) fn();
  }

  /** Moves both clocks forward, firing timers in order. */
  async advance(ms: number): Promise<void> {
    const end = this.mono + ms;
    for (;;) {
      let next: { due: number; run: () => void } | null = null;
      for (const [id, t] of this.intervals) {
        if (t.due <= end && (!next || t.due < next.due)) {
          next = { due: t.due, run: () => { t.due += t.ms; t.fn(); void id; } };
        }
      }
      for (const [id, t] of this.timeouts) {
        if (t.due <= end && (!next || t.due < next.due)) {
          next = { due: t.due, run: () => { this.timeouts.delete(id); t.fn(); } };
        }
      }
      if (!next) break;
      this.now += next.due - this.mono;
      this.mono = next.due;
      next.run();
      await settle();
    }
    this.now += end - this.mono;
    this.mono = end;
    await settle();
  }
}

/** Lets every pending promise chain run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await new Promise((resolve) => setImmediate(resolve));
}
