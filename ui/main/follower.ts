import type { Fight, LogFileInfo, ReadBytesChunk, ReadChunk } from "../analysis/types.ts";
import { CombatLogSession, logFileMidnight } from "../analysis/index.ts";
import { errorText } from "../shared/selectors.ts";
import type { PieceReader } from "./host_bridge.ts";

export const POLL_INTERVAL_MS = 500;
export const MAX_READS_PER_POLL = 64;
export const QUIET_CLOSE_MS = 15_000;

export interface FollowerCallbacks {
  onFile(file: LogFileInfo | null, session: CombatLogSession): void;
  onFightStart(fight: Fight, midnight: number | null): void;
  onFightEnd(fight: Fight, midnight: number | null): void;
  onData(): void;
  onError(text: string): void;
  /**
   * The text the file held when it was attached has been read: what was fed before this is the
   * past, and only a fight still open now is live.
   */
  onCaughtUp?(session: CombatLogSession): void;
}

/** The two host commands a follower needs, and the host's bytes of a file where it has them. */
export interface FollowerHost {
  listLogs(dir: string): Promise<LogFileInfo[]>;
  readFrom(path: string, offset: number): Promise<ReadChunk>;
  pieceReader?(): PieceReader;
}

/** Timers and the wall clock, injectable so tests can drive time. */
export interface FollowerClock {
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export const realClock: FollowerClock = {
  now: () => Date.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};


/** Follows the newest combat log of one folder and feeds what the game appends into a session. */
export class LiveLogFollower {
  dir: string;
  readonly ev: FollowerCallbacks;
  session: CombatLogSession;
  file: LogFileInfo | null = null;
  offset = 0;
  timer: unknown = null;
  busy = false;
  lastDataAt = 0;
  midnight: number | null = null;
  /** True from attaching a file until its text as it stood then has been read. */
  catchingUp = false;
  // The file's size at the first read after attaching: where the catch-up ends.
  private catchUpTo: number | null = null;
  private catchUpReader: PieceReader | null = null;

  constructor(
    dir: string,
    callbacks: FollowerCallbacks,
    private readonly host: FollowerHost,
    private readonly clock: FollowerClock = realClock,
  ) {
    this.dir = dir;
    this.ev = callbacks;
    this.session = new CombatLogSession();
  }

  get running(): boolean {
    return this.timer !== null;
  }

  /** Starts polling; the promise settles when the immediate first poll has ended. */
  start(): Promise<void> {
    this.stop();
    this.timer = this.clock.setInterval(() => void this.tick(), POLL_INTERVAL_MS);
    return this.tick();
  }

  stop(): void {
    if (this.timer !== null) this.clock.clearInterval(this.timer);
    this.timer = null;
  }

  setDir(dir: string): Promise<void> {
    this.dir = dir;
    this.file = null;
    return this.start();
  }

  attach(file: LogFileInfo | null): void {
    const previous = this.session;
    previous.closeOpenFight();
    this.file = file;
    this.offset = 0;
    this.catchingUp = file !== null;
    this.catchUpTo = null;
    this.catchUpReader = null;
    this.midnight = file ? (logFileMidnight(file.name) ?? null) : null;
    this.session = new CombatLogSession({
      onFightStart: (fight) => this.ev.onFightStart(fight, this.midnight),
      onFightEnd: (fight) => this.ev.onFightEnd(fight, this.midnight),
    });
    this.ev.onFile(file, this.session);
    // Nothing holds the old session's fights any more: the owner stored what ended.
    previous.dispose();
  }

  private endCatchUp(): void {
    if (!this.catchingUp) return;
    this.catchingUp = false;
    this.catchUpReader = null;
    this.ev.onCaughtUp?.(this.session);
  }

  /**
   * The next piece of the file. What it held when it was attached can be much (a whole evening's
   * log) and is read as the file's bytes where the host has them, as an opened file is; new lines
   * come a few at a time and are read as text, without the turns a long read gives the page.
   */
  private read(path: string): Promise<ReadChunk | ReadBytesChunk> {
    if (this.catchingUp && this.host.pieceReader) {
      this.catchUpReader ??= this.host.pieceReader();
      return this.catchUpReader(path, this.offset);
    }
    return this.host.readFrom(path, this.offset);
  }

  async tick(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      const logs = await this.host.listLogs(this.dir);
      // Stopped while the host answered (a file was opened or the demo started): keep out.
      if (!this.running) return;
      const newest = logs[0] ?? null;
      if ((newest?.path ?? null) !== (this.file?.path ?? null)) this.attach(newest);
      const file = this.file;
      if (!file) return;
      for (let read = 0; read < MAX_READS_PER_POLL; read++) {
        const chunk = await this.read(file.path);
        if (!this.running) return;
        // A smaller offset means the file was truncated or replaced: start over on it.
        if (chunk.offset < this.offset) this.attach(file);
        this.offset = chunk.offset;
        if (this.catchingUp && this.catchUpTo === null) this.catchUpTo = chunk.size;
        if ("bytes" in chunk ? chunk.bytes.length === 0 : chunk.text === "") {
          // Only a partial line (or nothing) is left of what the file held: caught up all the same.
          this.endCatchUp();
          break;
        }
        // A piece's bytes hold only until the next read: they go to the core at once.
        if ("bytes" in chunk) this.session.feedBytes(chunk.bytes);
        else this.session.feed(chunk.text);
        this.lastDataAt = this.clock.now();
        if (this.catchingUp && this.offset >= (this.catchUpTo ?? 0)) this.endCatchUp();
        this.ev.onData();
        if (chunk.offset >= chunk.size) break;
      }
      if (this.session.current && this.clock.now() - this.lastDataAt > QUIET_CLOSE_MS) {
        this.session.closeOpenFight();
        this.ev.onData();
      }
    } catch (error) {
      if (this.running) this.ev.onError(errorText(error));
    } finally {
      this.busy = false;
    }
  }
}
