import type { Fight, StoredFight } from "../analysis/types.ts";
import {
  CombatLogSession,
  METRICS,
  generateDemoLog,
  logFileMidnight,
  parseTimestamp,
  toStored,
} from "../analysis/index.ts";
import { saveToHistory } from "../analysis/storage.ts";
import type { HostBridge } from "./host_bridge.ts";
import { LiveLogFollower, type FollowerClock } from "./follower.ts";
import type { MainWindowState, UpdateOffer } from "./state.ts";

export const DEMO_STEP_MS = 120;
export const DEMO_SECONDS = 150;
export const DEFAULT_DEMO_SPEED = 6;

/** What the controller needs of the shell beyond the host commands; absent outside the shell. */
export interface ShellServices {
  getVersion(): Promise<string>;
  checkUpdate(): Promise<{ version: string; body?: string; downloadAndInstall(): Promise<void> } | null>;
  relaunch(): Promise<void>;
  findWindow(label: string): Promise<ShellWindowHandle | null>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
}

export interface ShellWindowHandle {
  isVisible(): Promise<boolean>;
  show(): Promise<void>;
  hide(): Promise<void>;
}

/** The page around the controller: clocks, frames, the query string and the root element. */
export interface PageEnv extends FollowerClock {
  monotonicNow(): number;
  requestFrame(fn: () => void): number;
  setTimeout(fn: () => void, ms: number): unknown;
  search: string;
  /** Rebuilds the root element and restores scroll positions; returns the timeline area's width, if any. */
  paint(markup: string): number | null;
}

export type PageRenderer = (state: MainWindowState, shown: StoredFight | null) => string;

export class MainWindowController {
  private demoSession: CombatLogSession | null = null;
  private pollErrors = 0;
  private afterRender: (() => void) | null = null;
  // Counts the starts of data sources; a log file still being read stops once it is not the latest.
  private sourceStarts = 0;

  constructor(
    readonly state: MainWindowState,
    readonly host: HostBridge,
    readonly shell: ShellServices | null,
    readonly env: PageEnv,
    private readonly renderPage: PageRenderer,
  ) {
    state.inShell = shell !== null;
  }

  get inShell(): boolean {
    return this.shell !== null;
  }

  /** Called at the end of every render (the overlay push lives with the actions). */
  setAfterRender(fn: () => void): void {
    this.afterRender = fn;
  }

  liveStored(): StoredFight | null {
    const s = this.state;
    if (!s.liveFight || s.liveFight.ended) return null;
    return toStored(s.liveFight, s.liveMidnight, s.fileLabel);
  }

  shownFight(live: StoredFight | null = this.liveStored()): StoredFight | null {
    const s = this.state;
    const id = s.selectedFightId;
    if (live && (id === null || id === live.id)) return live;
    const byId = (list: StoredFight[]) => (id === null ? undefined : list.find((f) => f.id === id));
    const current = s.view === "history" ? s.history : s.sessionFights;
    return (
      byId(current) ??
      byId(s.sessionFights) ??
      byId(s.history) ??
      live ??
      s.sessionFights[0] ??
      null
    );
  }

  scheduleRender(): void {
    if (this.state.renderPending !== null) return;
    this.state.renderPending = this.env.requestFrame(() => {
      this.state.renderPending = null;
      this.render();
    });
  }

  render(): void {
    const s = this.state;
    s.live = this.liveStored();
    const shown = this.shownFight(s.live);
    const width = this.env.paint(this.renderPage(s, shown));
    s.lastBarsKey = shown ? `${shown.id}|${s.selectedMetric}` : "";
    if (width !== null && Math.abs(width - s.timelineWidth) > 4) {
      s.timelineWidth = width;
      this.scheduleRender();
    }
    this.afterRender?.();
  }

  onLiveFightStart(fight: Fight, midnight: number | null = null): void {
    const s = this.state;
    s.liveFight = fight;
    s.liveMidnight = midnight;
    s.selectedFightId = null;
  }

  onFightFinished(fight: Fight, midnight: number | null, saveHistory = true): void {
    const s = this.state;
    if (s.liveFight === fight) s.liveFight = null;
    const stored = toStored(fight, midnight, s.fileLabel);
    if (stored.durationMs < s.settings.minFightSeconds * 1000) return;
    s.sessionFights = [stored, ...s.sessionFights.filter((f) => f.id !== stored.id)];
    if (saveHistory) {
      try {
        s.history = saveToHistory(s.history, stored);
      } catch (error) {
        // The store refused even the halved list; the earlier history stays as it was.
        s.status = { kind: "error", text: error instanceof Error ? error.message : String(error) };
      }
    }
    if (s.selectedFightId === null) s.selectedFightId = stored.id;
  }

  async startLive(): Promise<void> {
    const s = this.state;
    if (!this.inShell) {
      s.status = { kind: "idle", text: "Web preview: live logs need the desktop app" };
      this.scheduleRender();
      return;
    }
    this.stopDemo();
    this.sourceStarts++;
    const folder =
      s.settings.logDir !== undefined && s.settings.logDir !== null && s.settings.logDir !== ""
        ? s.settings.logDir
        : await this.host.defaultLogDir();
    const errorsBefore = this.pollErrors;
    let firstPoll: Promise<void>;
    if (s.follower) {
      firstPoll = s.follower.setDir(folder);
    } else {
      s.follower = new LiveLogFollower(
        folder,
        {
          onFile: (file, session) => {
            s.fileLabel = file ? file.name : null;
            s.liveFight = null;
            s.sessionFights = [];
            s.status = file
              ? { kind: "live", text: `Watching ${file.name}` }
              : { kind: "idle", text: `No combat logs in ${s.follower?.dir ?? folder}` };
            s.ownerName = session.owner ?? null;
            this.scheduleRender();
          },
          onFightStart: (fight, midnight) => this.onLiveFightStart(fight, midnight),
          onFightEnd: (fight, midnight) => this.onFightFinished(fight, midnight),
          onData: () => {
            s.ownerName = s.follower?.session.owner ?? null;
            this.scheduleRender();
          },
          onError: (text) => {
            this.pollErrors++;
            s.status = { kind: "error", text };
            this.scheduleRender();
          },
        },
        this.host,
        this.env,
      );
      firstPoll = s.follower.start();
    }
    await firstPoll;
    // A folder without logs raises no callback; say so instead of leaving an older status standing.
    if (s.follower.file === null && this.pollErrors === errorsBefore) {
      s.status = { kind: "idle", text: `No combat logs in ${folder}` };
      this.scheduleRender();
    }
  }

  async openLogFile(path: string): Promise<void> {
    const s = this.state;
    this.stopDemo();
    s.follower?.stop();
    const started = ++this.sourceStarts;
    const parts = path.split(/[\\/]/);
    const name = parts[parts.length - 1];
    s.fileLabel = name;
    const midnight = logFileMidnight(name) ?? null;
    s.sessionFights = [];
    const session = new CombatLogSession({
      onFightEnd: (fight) => this.onFightFinished(fight, midnight, false),
    });
    const before = s.status;
    try {
      let offset = 0;
      for (;;) {
        const chunk = await this.host.readFrom(path, offset);
        if (started !== this.sourceStarts) {
          // The demo, live following or another file took over while this read was awaited.
          session.dispose();
          return;
        }
        if (chunk.text === "") break;
        session.feed(chunk.text);
        offset = chunk.offset;
        if (offset >= chunk.size) break;
        // A large log takes many reads: show how far it got so the window never looks frozen.
        const percent = Math.floor((offset / chunk.size) * 100);
        s.status = { kind: "file", text: `Reading ${name} · ${percent}%` };
        this.scheduleRender();
      }
    } catch {
      // A failed read ends the operation where it stands: what closed so far stays listed.
      if (started === this.sourceStarts) s.status = before;
      session.dispose();
      this.scheduleRender();
      return;
    }
    session.finish();
    s.ownerName = session.owner ?? null;
    s.liveFight = null;
    s.view = "session";
    s.selectedFightId = s.sessionFights[0]?.id ?? null;
    s.status = { kind: "file", text: `${name} · ${s.sessionFights.length} fights` };
    session.dispose();
    this.scheduleRender();
  }

  demoSpeed(): number {
    const raw = new URLSearchParams(this.env.search).get("speed");
    const speed = raw === null ? NaN : Number(raw);
    return Number.isFinite(speed) && speed !== 0 ? speed : DEFAULT_DEMO_SPEED;
  }

  playDemo(): void {
    const s = this.state;
    this.stopDemo();
    s.follower?.stop();
    this.sourceStarts++;
    const lines = generateDemoLog({ seconds: DEMO_SECONDS, seed: this.env.now() % 100_000 })
      .trim()
      .split("\n");
    const timeOf = (line: string | undefined) =>
      line === undefined ? null : parseTimestamp(line.slice(1, 13));
    const baseTime = timeOf(lines[0]) ?? 0;
    const startTime = timeOf(lines[2]) ?? baseTime;
    // Handles of a released session keep their last values, so the old demo's fight may stay shown.
    this.demoSession?.dispose();
    const session = new CombatLogSession({
      onFightStart: (fight) => this.onLiveFightStart(fight, null),
      onFightEnd: (fight) => this.onFightFinished(fight, null, false),
    });
    this.demoSession = session;
    s.fileLabel = "demo";
    s.sessionFights = s.sessionFights.filter((f) => f.source !== "demo");
    s.status = { kind: "demo", text: "Demo fight (synthetic data)" };
    const speed = this.demoSpeed();
    const startedAt = this.env.monotonicNow();
    let next = 0;
    const step = () => {
      const virtual = startTime + (this.env.monotonicNow() - startedAt) * speed;
      const batch: string[] = [];
      while (next < lines.length) {
        const at = timeOf(lines[next]) ?? baseTime;
        if (next > 2 && at > virtual) break;
        batch.push(lines[next]);
        next++;
      }
      if (batch.length > 0) session.feed(batch.join("\n") + "\n");
      s.ownerName = session.owner ?? null;
      if (next >= lines.length) {
        session.finish();
        this.stopDemo();
        s.status = { kind: "demo", text: "Demo finished · press Demo to replay" };
      }
      this.scheduleRender();
    };
    s.demoTimer = this.env.setInterval(step, DEMO_STEP_MS) as ReturnType<typeof setInterval>;
    this.scheduleRender();
  }

  stopDemo(): void {
    const s = this.state;
    if (s.demoTimer !== null) this.env.clearInterval(s.demoTimer);
    s.demoTimer = null;
  }

  async checkForUpdate(): Promise<UpdateOffer | null> {
    if (!this.shell) return null;
    const shell = this.shell;
    try {
      const update = await shell.checkUpdate();
      if (!update) return null;
      return {
        version: update.version,
        notes: update.body,
        install: async () => {
          await update.downloadAndInstall();
          await shell.relaunch();
        },
      };
    } catch {
      return null;
    }
  }

  async getAppVersion(): Promise<string> {
    if (!this.shell) return "web preview";
    try {
      return await this.shell.getVersion();
    } catch {
      return "";
    }
  }

  async boot(): Promise<void> {
    const s = this.state;
    s.appVersion = await this.getAppVersion();
    this.scheduleRender();
    if (this.inShell) {
      try {
        await this.startLive();
      } catch (error) {
        s.status = { kind: "error", text: error instanceof Error ? error.message : String(error) };
      }
      s.updateOffer = await this.checkForUpdate();
      this.scheduleRender();
      return;
    }
    s.status = { kind: "idle", text: "Web preview · demo data only" };
    const params = new URLSearchParams(this.env.search);
    const metric = params.get("metric");
    const known = METRICS.find((m) => m.id === metric);
    if (known) s.selectedMetric = known.id;
    if (params.has("demo")) this.playDemo();
    this.scheduleRender();
  }
}
