// The main window's owner: the only writer of its model and the only holder of its effects (the
// log follower, the demo, an opened file's reads, timers, the render frame and the overlay link).
// Views draw what it hands them; clicks come back to it as targets.
import type { Fight, MetricId, StoredFight } from "../analysis/types.ts";
import {
  CombatLogSession,
  METRICS,
  chatSummary,
  exportFileName,
  fightToCsv,
  logFileMidnight,
  toShown,
  toStored,
} from "../analysis/index.ts";
import {
  clearHistory,
  historyFullNotice,
  loadOverlayMemory,
  saveOverlayMemory,
  saveSettings,
  saveToHistoryReporting,
} from "../analysis/storage.ts";
import { OVERLAY_WINDOW, type RezovPayload } from "../shared/events.ts";
import { errorText, overlayFight, shownFight } from "../shared/selectors.ts";
import { DemoPlayback, demoSeed, demoSpeed } from "./demo_playback.ts";
import { LiveLogFollower, type FollowerClock } from "./follower.ts";
import { warmUpCore } from "./core_warmup.ts";
import type { HostBridge } from "./host_bridge.ts";
import type { MainModel } from "./model.ts";
import { OverlayLink } from "./overlay_link.ts";
import type { PageProps } from "./page.ts";
import { settingsFromForm, type SettingsForm } from "./settings_form.ts";
import { secondAtX } from "./chart.ts";
import { anyNeedsRedraw, type RowViewports } from "../shared/virtual_rows.ts";
import { LiveFightCache } from "./live_fight_cache.ts";
import { withNewest } from "./fight_lists.ts";
import { overlayFightOf } from "../shared/overlay_fight.ts";
import { tabReadings } from "./views/index.ts";

export const TOAST_FADE_MS = 1_800;
export const TOAST_REMOVE_MS = 2_300;
const DEFAULT_TIMELINE_WIDTH = 900;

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
  /** Where the page's long lists can be seen now (shared/virtual_rows.ts); absent outside a page. */
  measureRows?(): RowViewports;
}

/** The web view's own facilities that clicks use, injectable for tests. */
export interface PageServices {
  confirm(text: string): boolean;
  writeClipboard(text: string): Promise<void>;
  download(fileName: string, text: string, type: string): void;
  /** Adds a toast element and returns a handle to fade and remove it. */
  addToast(text: string): { fade(): void; remove(): void };
  /** Reads the settings dialog's fields. */
  readSettingsForm(): SettingsForm;
  setFolderField(path: string): void;
  /** The host's global lock shortcut: asks for it, or sets it ("" turns it off). */
  lockShortcut?(shortcut?: string): Promise<{ shortcut: string; active: boolean }>;
}

/** What a click found: the nearest element carrying one of the dispatch attributes. */
export interface ClickTarget {
  fight?: string;
  view?: string;
  metric?: string;
  actor?: string;
  /** A death's index in the shown fight's deaths list. */
  death?: string;
  act?: string;
}

export type PageRenderer = (props: PageProps, shown: StoredFight | null) => string;

export interface ControllerParts {
  model: MainModel;
  host: HostBridge;
  shell: ShellServices | null;
  env: PageEnv;
  services: PageServices;
  renderPage: PageRenderer;
}

export class MainWindowController {
  private readonly m: MainModel;
  private readonly host: HostBridge;
  private readonly shell: ShellServices | null;
  private readonly env: PageEnv;
  private readonly services: PageServices;
  private readonly renderPage: PageRenderer;
  private readonly overlay: OverlayLink | null;
  private readonly demo: DemoPlayback;

  private follower: LiveLogFollower | null = null;
  private demoSession: CombatLogSession | null = null;
  // The opened file's session, kept while its fights are listed: they ask it for the detail of the
  // actor they show.
  private fileSession: CombatLogSession | null = null;
  /** The open fight's handle and the local midnight its times count from. */
  private openFight: Fight | null = null;
  private openFightMidnight: number | null = null;
  private installUpdate: (() => Promise<void>) | null = null;
  private pollErrors = 0;
  // Counts the starts of data sources; a log file still being read stops once it is not the latest.
  private sourceStarts = 0;
  private renderPending: number | null = null;
  private lastBarsKey = "";
  private timelineWidth = DEFAULT_TIMELINE_WIDTH;
  private rowViews: RowViewports = {};
  private readonly live = new LiveFightCache();
  // Counts the feeds of live data, so the open fight is read again from the core only after one.
  private dataRevision = 0;
  private refreshTimer: unknown = null;
  // The fight whose tabs' readings are being prepared while the page is idle.
  private preparing: StoredFight | null = null;
  // Set when the page has just let go of much (the demo's many live renders, a log read through):
  // once the next render is done, the web view is asked to collect it, as an idle page would
  // otherwise keep it all evening.
  private releaseAfterRender = false;

  constructor(parts: ControllerParts) {
    this.m = parts.model;
    this.host = parts.host;
    this.shell = parts.shell;
    this.env = parts.env;
    this.services = parts.services;
    this.renderPage = parts.renderPage;
    this.overlay = this.shell
      ? new OverlayLink(
          this.shell,
          this.env,
          () => this.m.overlayVisible,
          () => this.overlayPayload(),
        )
      : null;
    this.demo = new DemoPlayback(this.env, (text, done) => this.onDemoStep(text, done));
  }

  /** The model as views and tests read it; only the controller writes it. */
  get model(): Readonly<MainModel> {
    return this.m;
  }

  get inShell(): boolean {
    return this.shell !== null;
  }

  /** The open fight's handle; null while no fight is open. */
  get liveFight(): Fight | null {
    return this.openFight;
  }

  /** The folder live following watches; null while not following. */
  get followedFolder(): string | null {
    return this.follower?.running ? this.follower.dir : null;
  }

  get demoPlaying(): boolean {
    return this.demo.playing;
  }

  /** Stops live following and the demo (the page is going away, or a test ends). */
  stopSources(): void {
    this.stopDemo();
    this.follower?.stop();
  }

  /** The open fight in its stored form, read now; null without an open fight. */
  liveStored(): StoredFight | null {
    const fight = this.openFight;
    if (!fight || fight.ended) return null;
    const midnight = this.openFightMidnight;
    const source = this.m.fileLabel;
    const clock = () => this.env.monotonicNow();
    const key = [this.dataRevision, midnight, source];
    const stored = this.live.get(fight, key, clock, () => toStored(fight, midnight, source));
    // A reading kept back because the fight is huge is refreshed once it is due, data or not.
    if (this.live.stale && this.refreshTimer === null) {
      const due = this.live.dueIn(clock);
      if (due > 0) {
        this.refreshTimer = this.env.setTimeout(() => {
          this.refreshTimer = null;
          this.scheduleRender();
        }, due);
      }
    }
    return stored;
  }

  shownFight(): StoredFight | null {
    return shownFight(this.m, this.liveStored());
  }

  demoSpeed(): number {
    return demoSpeed(this.env.search);
  }

  scheduleRender(): void {
    if (this.renderPending !== null) return;
    this.renderPending = this.env.requestFrame(() => {
      this.renderPending = null;
      this.render();
    });
  }

  render(): void {
    const m = this.m;
    m.live = this.liveStored();
    // While a file is read, its fights are listed but none is drawn unless picked: drawing one
    // costs more than reading several pieces, and the newest is drawn once the file is read.
    const shown = m.reading !== null && m.selectedFightId === null ? null : shownFight(m, m.live);
    const props: PageProps = {
      ...m,
      inShell: this.inShell,
      lastBarsKey: this.lastBarsKey,
      timelineWidth: this.timelineWidth,
      rowViews: this.rowViews,
    };
    const width = this.env.paint(this.renderPage(props, shown));
    this.lastBarsKey = shown ? `${shown.id}|${m.selectedMetric}` : "";
    if (width !== null && Math.abs(width - this.timelineWidth) > 4) {
      this.timelineWidth = width;
      this.scheduleRender();
    }
    this.scrolled();
    void this.overlay?.push();
    if (shown && !shown.live) this.prepareTabs(shown);
    if (this.releaseAfterRender) {
      this.releaseAfterRender = false;
      this.host.releaseMemory?.();
    }
  }

  /** Takes the shown crowd's tab readings one step per task, until another fight is shown. */
  private prepareTabs(fight: StoredFight): void {
    if (this.preparing === fight) return;
    this.preparing = fight;
    const steps = tabReadings(fight);
    const next = () => {
      const step = steps.shift();
      if (step === undefined || this.preparing !== fight) return;
      step();
      this.env.setTimeout(next, 0);
    };
    if (steps.length > 0) this.env.setTimeout(next, 0);
  }

  /** The page scrolled or was laid out anew: draws again when a long list shows rows not drawn. */
  scrolled(): void {
    const now = this.env.measureRows?.();
    if (!now || !anyNeedsRedraw(this.rowViews, now)) return;
    this.rowViews = now;
    this.scheduleRender();
  }

  private overlayPayload(): RezovPayload {
    const m = this.m;
    const fight = overlayFight(m.sessionFights, this.liveStored());
    const payload: RezovPayload = { metric: m.settings.overlayMetric, opacity: m.settings.overlayOpacity };
    if (fight) payload.fight = overlayFightOf(fight);
    return payload;
  }

  private onFightStart(fight: Fight, midnight: number | null): void {
    this.openFight = fight;
    this.openFightMidnight = midnight;
    this.m.selectedFightId = null;
    // A death picked in the fight shown before is not one of the new fight's.
    this.m.selectedDeath = null;
  }

  /** Releases the opened file's session once its fights are no longer listed. */
  private dropFileSession(): void {
    this.fileSession?.dispose();
    this.fileSession = null;
  }

  /**
   * A fight ended: it is listed (or, given `collect`, added to it in ending order, for the caller
   * to list in one go, in its shown form that keeps each actor's detail in the session) and, when
   * asked, saved to history.
   */
  private onFightFinished(
    fight: Fight,
    midnight: number | null,
    saveHistory: boolean,
    collect?: StoredFight[],
  ): void {
    const m = this.m;
    if (this.openFight === fight) this.openFight = null;
    const stored = collect ? toShown(fight, midnight, m.fileLabel) : toStored(fight, midnight, m.fileLabel);
    if (stored.durationMs < m.settings.minFightSeconds * 1000) return;
    if (collect) {
      collect.push(stored);
      return;
    }
    m.sessionFights = withNewest(m.sessionFights, [stored]);
    if (saveHistory) {
      try {
        const save = saveToHistoryReporting(m.history, stored);
        m.history = save.list;
        // Older fights were given up to make room: say so once, plainly, rather than let the
        // count drop unnoticed.
        const notice = historyFullNotice(save);
        if (notice) m.notice = notice;
      } catch (error) {
        // The store refused even the halved list; the earlier history stays as it was.
        m.status = { kind: "error", text: errorText(error) };
      }
    }
    if (m.selectedFightId === null) m.selectedFightId = stored.id;
  }

  async startLive(): Promise<void> {
    const m = this.m;
    if (!this.inShell) {
      m.status = { kind: "idle", text: "Web preview: live logs need the desktop app" };
      this.scheduleRender();
      return;
    }
    this.stopDemo();
    this.sourceStarts++;
    this.m.reading = null;
    const folder =
      m.settings.logDir !== undefined && m.settings.logDir !== null && m.settings.logDir !== ""
        ? m.settings.logDir
        : await this.defaultFolder();
    const errorsBefore = this.pollErrors;
    let firstPoll: Promise<void>;
    if (this.follower) {
      firstPoll = this.follower.setDir(folder);
    } else {
      const follower = new LiveLogFollower(
        folder,
        {
          onFile: (file, session) => {
            m.fileLabel = file ? file.name : null;
            this.openFight = null;
            m.sessionFights = [];
            this.dropFileSession();
            m.status = file
              ? { kind: "live", text: `Watching ${file.name}` }
              : { kind: "idle", text: `No combat logs in ${follower.dir}` };
            m.ownerName = session.owner ?? null;
            this.scheduleRender();
          },
          // What the file held when it was attached is the past: its fights are listed as they
          // end but never shown live, and nothing is painted (or sent to the overlay) until the
          // catch-up is done.
          onFightStart: (fight, midnight) => {
            this.dataRevision++;
            if (!follower.catchingUp) this.onFightStart(fight, midnight);
          },
          onFightEnd: (fight, midnight) => this.onFightFinished(fight, midnight, true),
          onCaughtUp: (session) => {
            this.dataRevision++;
            const open = session.current;
            if (open && !open.ended) this.onFightStart(open, follower.midnight);
            m.ownerName = session.owner ?? null;
            this.scheduleRender();
          },
          onData: () => {
            this.dataRevision++;
            if (follower.catchingUp) return;
            m.ownerName = follower.session.owner ?? null;
            this.scheduleRender();
          },
          onError: (text) => {
            this.pollErrors++;
            m.status = { kind: "error", text };
            this.scheduleRender();
          },
        },
        this.host,
        this.env,
      );
      this.follower = follower;
      firstPoll = follower.start();
    }
    await firstPoll;
    // A folder without logs raises no callback; say so instead of leaving an older status standing.
    if (this.follower.file === null && this.pollErrors === errorsBefore) {
      m.status = { kind: "idle", text: `No combat logs in ${folder}` };
      this.scheduleRender();
    }
  }

  async openLogFile(path: string): Promise<void> {
    const m = this.m;
    this.stopDemo();
    this.follower?.stop();
    const started = ++this.sourceStarts;
    const name = path.split(/[\\/]/).at(-1) ?? path;
    m.fileLabel = name;
    m.reading = name;
    m.selectedFightId = null;
    m.selectedDeath = null;
    const midnight = logFileMidnight(name) ?? null;
    const before = m.status;
    // The reading view and its progress are drawn at the reader's first turn, however fast the
    // rest of the file goes.
    m.status = { kind: "file", text: `Reading ${name} · 0%` };
    this.scheduleRender();
    const pieces = this.host.pieceReader?.() ?? ((at: string, offset: number) => this.host.readFrom(at, offset));
    // A read asked for but not used any more must not report its failure.
    const read = (offset: number) => {
      const reply = pieces(path, offset);
      reply.catch(() => undefined);
      return reply;
    };
    // A file that is now shorter than what was read of it was cut or replaced: the host would
    // start it over, and its new text would follow the old fights. It is read again from the
    // start once; a file that shrinks again is reported instead of shown half old, half new.
    for (let pass = 0; ; pass++) {
      m.sessionFights = [];
      this.dropFileSession();
      // A log of tens of thousands of fights lists them a piece at a time, not one by one.
      let ended: StoredFight[] = [];
      const list = () => {
        if (ended.length === 0) return;
        m.sessionFights = withNewest(m.sessionFights, ended);
        ended = [];
      };
      const session = new CombatLogSession({
        onFightEnd: (fight) => this.onFightFinished(fight, midnight, false, ended),
      });
      this.fileSession = session;
      let shrank = false;
      try {
        let asked = 0;
        let next = read(0);
        for (;;) {
          const chunk = await next;
          if (started !== this.sourceStarts) {
            // The demo, live following or another file took over while this read was awaited;
            // what it listed so far keeps the session (the demo lists beside it).
            return;
          }
          if (asked > chunk.size) {
            shrank = true;
            break;
          }
          const bytes = "bytes" in chunk;
          if ("bytes" in chunk ? chunk.bytes.length === 0 : chunk.text === "") break;
          const offset = chunk.offset;
          const more = offset < chunk.size;
          // Text: the next piece is asked for before this one is parsed, so that the host reads
          // and sends it meanwhile. Bytes may share the reader's buffer with the next piece, so
          // it is asked for once these are in the core.
          if (more && !bytes) {
            asked = offset;
            next = read(offset);
          }
          try {
            if ("bytes" in chunk) session.feedBytes(chunk.bytes);
            else session.feed(chunk.text);
          } finally {
            list();
          }
          if (!more) break;
          if (bytes) {
            asked = offset;
            next = read(offset);
          }
          // A large log takes many reads: show how far it got so the window never looks frozen.
          const percent = Math.floor((offset / chunk.size) * 100);
          m.status = { kind: "file", text: `Reading ${name} · ${percent}%` };
          this.scheduleRender();
        }
      } catch {
        // A failed read ends the operation where it stands: what closed so far stays listed.
        if (started === this.sourceStarts) {
          m.status = before;
          m.reading = null;
        }
        list();
        this.scheduleRender();
        return;
      }
      if (shrank) {
        this.dropFileSession();
        if (pass === 0) continue;
        m.sessionFights = [];
        m.selectedFightId = null;
        m.reading = null;
        m.status = { kind: "error", text: `${name} shrank while it was read (cut or replaced); open it again` };
        this.scheduleRender();
        return;
      }
      try {
        session.finish();
      } finally {
        list();
      }
      m.ownerName = session.owner ?? null;
      this.openFight = null;
      m.view = "session";
      m.reading = null;
      m.selectedFightId = m.sessionFights[0]?.id ?? null;
      m.selectedDeath = null;
      m.status = { kind: "file", text: `${name} · ${m.sessionFights.length} fights` };
      this.releaseAfterRender = true;
      this.scheduleRender();
      return;
    }
  }

  playDemo(): void {
    const m = this.m;
    this.stopDemo();
    this.follower?.stop();
    this.sourceStarts++;
    this.m.reading = null;
    // Handles of a released session keep their last values, so the old demo's fight may stay shown.
    this.demoSession?.dispose();
    this.demoSession = new CombatLogSession({
      onFightStart: (fight) => this.onFightStart(fight, null),
      onFightEnd: (fight) => this.onFightFinished(fight, null, false),
    });
    m.fileLabel = "demo";
    m.sessionFights = m.sessionFights.filter((f) => f.source !== "demo");
    m.status = { kind: "demo", text: "Demo fight (synthetic data)" };
    this.demo.start(demoSeed(this.env.search) ?? this.env.now() % 100_000, this.demoSpeed());
    this.scheduleRender();
  }

  private onDemoStep(text: string, done: boolean): void {
    const session = this.demoSession;
    if (!session) return;
    this.dataRevision++;
    if (text !== "") session.feed(text);
    this.m.ownerName = session.owner ?? null;
    if (done) {
      session.finish();
      this.m.status = { kind: "demo", text: "Demo finished · press Demo to replay" };
      this.releaseAfterRender = true;
    }
    this.scheduleRender();
  }

  stopDemo(): void {
    this.demo.stop();
  }

  private async checkForUpdate(): Promise<void> {
    const shell = this.shell;
    if (!shell) return;
    let update: Awaited<ReturnType<ShellServices["checkUpdate"]>> = null;
    try {
      update = await shell.checkUpdate();
    } catch {
      update = null;
    }
    if (!update) {
      this.m.updateOffer = null;
      this.installUpdate = null;
      return;
    }
    const found = update;
    this.m.updateOffer = found.body !== undefined ? { version: found.version, notes: found.body } : { version: found.version };
    this.installUpdate = async () => {
      await found.downloadAndInstall();
      await shell.relaunch();
    };
  }

  private async appVersion(): Promise<string> {
    if (!this.shell) return "web preview";
    try {
      return await this.shell.getVersion();
    } catch {
      return "";
    }
  }

  async boot(): Promise<void> {
    const m = this.m;
    m.appVersion = await this.appVersion();
    this.scheduleRender();
    if (this.inShell) {
      try {
        await this.startLive();
      } catch (error) {
        m.status = { kind: "error", text: errorText(error) };
      }
      await this.checkForUpdate();
      this.scheduleRender();
      return;
    }
    m.status = { kind: "idle", text: "Web preview · demo data only" };
    const params = new URLSearchParams(this.env.search);
    const metric = params.get("metric");
    const known = METRICS.find((x) => x.id === metric);
    if (known) m.selectedMetric = known.id;
    if (params.has("demo")) this.playDemo();
    this.scheduleRender();
  }

  /** Runs the action of one click; returns once the action has finished. */
  async click(target: ClickTarget): Promise<void> {
    const m = this.m;
    if (target.fight !== undefined) {
      const live = this.liveStored();
      m.selectedFightId = live && target.fight === live.id ? null : target.fight;
      m.selectedActor = null;
      m.selectedDeath = null;
      m.timelinePointer = null;
    } else if (target.view !== undefined) {
      m.view = target.view === "history" ? "history" : "session";
    } else if (target.metric !== undefined) {
      m.selectedMetric = target.metric as MetricId;
    } else if (target.actor !== undefined) {
      m.selectedActor = target.actor;
    } else if (target.death !== undefined) {
      const index = Number(target.death);
      m.selectedDeath = Number.isInteger(index) && index >= 0 ? index : null;
    } else if (target.act !== undefined) {
      if (target.act === "browse") {
        await this.browse();
        return;
      }
      await this.act(target.act);
    } else {
      return;
    }
    this.scheduleRender();
  }

  /**
   * The pointer over the timeline, at a horizontal position in the chart's own units (its width
   * is the width it was drawn for); null when it left. Renders only when the second changed.
   */
  pointTimeline(x: number | null): void {
    // The fight of the last render: the pointer moves over what is drawn, not over a fresh read.
    const points = shownFight(this.m, this.m.live)?.timeline.length ?? 0;
    const second = x === null ? null : secondAtX(x, points, this.timelineWidth);
    if (second === this.m.timelinePointer) return;
    this.m.timelinePointer = second;
    this.scheduleRender();
  }

  /** Escape closes the settings dialog, else an open death recap. */
  key(key: string): void {
    if (key !== "Escape") return;
    if (this.m.settingsOpen) {
      this.m.settingsOpen = false;
      this.scheduleRender();
    } else if (this.m.selectedDeath !== null) {
      this.m.selectedDeath = null;
      this.scheduleRender();
    }
  }

  private async act(act: string): Promise<void> {
    const m = this.m;
    switch (act) {
      case "demo":
        this.playDemo();
        return;
      case "live":
        try {
          await this.startLive();
        } catch (error) {
          m.status = { kind: "error", text: errorText(error) };
        }
        return;
      case "open": {
        if (!this.inShell) return;
        try {
          const picked = this.host.pickLog(await this.startFolder());
          // The page is idle while the player picks a file: the core gets ready for it meanwhile.
          this.env.setTimeout(warmUpCore, 0);
          const path = await picked;
          if (path) await this.openLogFile(path);
        } catch {
          // A dialog that fails is a cancelled dialog.
        }
        return;
      }
      case "overlay":
        await this.toggleOverlay();
        return;
      case "lock":
        await this.toggleOverlayLock();
        return;
      case "copy": {
        const fight = this.shownFight();
        if (fight) await this.copySummary(fight);
        return;
      }
      case "csv": {
        const fight = this.shownFight();
        if (fight) await this.exportCsv(fight);
        return;
      }
      case "clear-history":
        if (this.services.confirm("Delete all saved fights from history?")) {
          clearHistory();
          m.history = [];
        }
        return;
      case "settings":
        m.settingsOpen = true;
        m.shortcutError = null;
        void this.loadLockShortcut();
        return;
      case "dismiss-notice":
        m.notice = null;
        return;
      case "close-recap":
        m.selectedDeath = null;
        return;
      case "group-pulls":
        m.groupPulls = !m.groupPulls;
        return;
      case "close-settings":
        m.settingsOpen = false;
        return;
      case "save-settings":
        await this.saveSettingsFromDialog();
        return;
      case "update":
        if (this.installUpdate) {
          this.showToast("Downloading update…");
          try {
            await this.installUpdate();
          } catch {
            // A failed install shows nothing.
          }
        }
        return;
    }
  }

  private showToast(text: string): void {
    const toast = this.services.addToast(text);
    this.env.setTimeout(() => toast.fade(), TOAST_FADE_MS);
    this.env.setTimeout(() => toast.remove(), TOAST_REMOVE_MS);
  }

  private async toggleOverlay(): Promise<void> {
    if (!this.overlay) return;
    const found = await this.overlay.toggle((visible) => (this.m.overlayVisible = visible));
    if (!found) return;
    this.rememberOverlay();
    await this.overlay.push();
    this.scheduleRender();
  }

  /** The lock button's action; the host's lock shortcut runs it too. */
  async toggleOverlayLock(): Promise<void> {
    this.m.overlayLocked = !this.m.overlayLocked;
    this.rememberOverlay();
    await this.overlay?.sendLock(this.m.overlayLocked);
    this.scheduleRender();
  }

  private rememberOverlay(): void {
    if (!this.inShell) return;
    saveOverlayMemory({ shown: this.m.overlayVisible, locked: this.m.overlayLocked });
  }

  /**
   * At start: the overlay as the player left it, shown or hidden, locked or not (the host puts
   * the window back in its place and size). Never fails: at worst the overlay stays hidden.
   */
  async restoreOverlay(): Promise<void> {
    const shell = this.shell;
    if (!shell || !this.overlay) return;
    const memory = loadOverlayMemory();
    const m = this.m;
    m.overlayLocked = memory.locked;
    try {
      if (memory.shown) {
        const win = await shell.findWindow(OVERLAY_WINDOW);
        if (win) {
          await win.show();
          m.overlayVisible = true;
        }
      }
      // The overlay page also reads the lock itself, in case it listens only after this.
      if (memory.locked) await this.overlay.sendLock(true);
    } catch {
      // The overlay's window is gone or refused: the main window works without it.
    }
    await this.overlay.push(true);
    this.scheduleRender();
  }

  /** Asks the host which lock shortcut is set, for the settings. */
  async loadLockShortcut(): Promise<void> {
    if (!this.shell || !this.services.lockShortcut) return;
    try {
      this.m.lockShortcut = await this.services.lockShortcut();
    } catch {
      this.m.lockShortcut = null;
    }
    this.scheduleRender();
  }

  /** Sets a new lock shortcut; a refusal keeps the old one and its reason shows in the settings. */
  private async changeLockShortcut(text: string): Promise<boolean> {
    const m = this.m;
    if (!this.services.lockShortcut || !m.lockShortcut || text === m.lockShortcut.shortcut) return true;
    try {
      m.lockShortcut = await this.services.lockShortcut(text);
      m.shortcutError = null;
      return true;
    } catch (error) {
      m.shortcutError = errorText(error);
      return false;
    }
  }

  private async exportCsv(fight: StoredFight): Promise<void> {
    const text = fightToCsv(fight);
    const name = exportFileName(fight);
    if (!this.inShell) {
      this.services.download(name, text, "text/csv");
      this.showToast("CSV saved");
      return;
    }
    try {
      const path = await this.host.pickSave(name);
      if (!path) return;
      await this.host.saveText(path, text);
      this.showToast("CSV saved");
    } catch (error) {
      // The old file, if any, is still there; say why the new one is not.
      this.showToast(`CSV not saved: ${errorText(error)}`);
    }
  }

  private async copySummary(fight: StoredFight): Promise<void> {
    try {
      await this.services.writeClipboard(chatSummary(fight));
      this.showToast("Summary copied — paste it in chat");
    } catch {
      // The clipboard refused the write; nothing to report.
    }
  }

  /** The game's default log folder as the host names it now; the settings show the answer. */
  private async defaultFolder(): Promise<string> {
    const dir = await this.host.defaultLogDir();
    this.m.defaultLogDir = dir;
    return dir;
  }

  /** Where the dialogs start: the folder being followed, else the chosen or the default one. */
  private async startFolder(): Promise<string> {
    if (this.follower?.dir) return this.follower.dir;
    const dir = this.m.settings.logDir;
    if (dir) return dir;
    return this.defaultFolder();
  }

  private async browse(): Promise<void> {
    if (!this.inShell) return;
    try {
      const path = await this.host.pickFolder(await this.startFolder());
      if (path) this.services.setFolderField(path);
    } catch {
      // A dialog that fails is a cancelled dialog.
    }
  }

  private async saveSettingsFromDialog(): Promise<void> {
    const m = this.m;
    const form = this.services.readSettingsForm();
    const { settings, folderChanged } = settingsFromForm(form, m.settings);
    m.settings = settings;
    // A refused shortcut keeps the dialog open on its reason; everything else is saved anyway.
    const shortcutTaken =
      form.lockShortcut === undefined ? true : await this.changeLockShortcut(form.lockShortcut.trim());
    m.settingsOpen = !shortcutTaken;
    try {
      saveSettings(settings);
    } catch {
      // The model keeps the new values for this run even when the store refused them.
    }
    await this.overlay?.push(true);
    if (folderChanged && this.follower?.running) await this.startLive();
  }
}
