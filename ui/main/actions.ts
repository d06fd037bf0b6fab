import type { MetricId, StoredFight } from "../analysis/types.ts";
import { chatSummary, exportFileName, fightToCsv } from "../analysis/index.ts";
import { clearHistory, saveSettings } from "../analysis/storage.ts";
import type { MainWindowController } from "./controller.ts";

export const OVERLAY_LABEL = "overlay";
export const OVERLAY_PUSH_MS = 400;
export const TOAST_FADE_MS = 1_800;
export const TOAST_REMOVE_MS = 2_300;

/** The web view's own facilities that the actions use, injectable for tests. */
export interface ActionEnv {
  confirm(text: string): boolean;
  writeClipboard(text: string): Promise<void>;
  download(fileName: string, text: string, type: string): void;
  /** Adds a toast element and returns a handle to fade and remove it. */
  addToast(text: string): { fade(): void; remove(): void };
  /** Reads the settings dialog's fields. */
  readSettingsForm(): { logDir: string; overlayMetric: string; overlayOpacity: string; minFightSeconds: string };
  setFolderField(path: string): void;
}

/** What a click found: the nearest element carrying one of the dispatch attributes. */
export interface ClickTarget {
  fight?: string;
  view?: string;
  metric?: string;
  actor?: string;
  act?: string;
}

export class MainWindowActions {
  private trailingPush = false;

  constructor(
    private readonly c: MainWindowController,
    private readonly env: ActionEnv,
  ) {
    c.setAfterRender(() => void this.pushOverlay());
  }

  private get state() {
    return this.c.state;
  }

  showToast(text: string): void {
    const toast = this.env.addToast(text);
    this.c.env.setTimeout(() => toast.fade(), TOAST_FADE_MS);
    this.c.env.setTimeout(() => toast.remove(), TOAST_REMOVE_MS);
  }

  async toggleOverlay(): Promise<void> {
    const shell = this.c.shell;
    if (!shell) return;
    const win = await shell.findWindow(OVERLAY_LABEL);
    if (!win) return;
    const s = this.state;
    s.overlayVisible = !(await win.isVisible());
    if (s.overlayVisible) await win.show();
    else await win.hide();
    await this.pushOverlay();
    this.c.scheduleRender();
  }

  async toggleOverlayLock(): Promise<void> {
    const s = this.state;
    s.overlayLocked = !s.overlayLocked;
    await this.c.shell?.emitTo(OVERLAY_LABEL, "kezo://lock", s.overlayLocked);
    this.c.scheduleRender();
  }

  async pushOverlay(force = false): Promise<void> {
    const s = this.state;
    const shell = this.c.shell;
    if (!s.overlayVisible || !shell) return;
    const now = this.c.env.monotonicNow();
    if (!force && now - s.lastOverlayPushAt < OVERLAY_PUSH_MS) {
      // Renders follow new log text, and none may follow a fight's last line for a long time:
      // one push at the end of the interval carries what this render would have sent.
      if (!this.trailingPush) {
        this.trailingPush = true;
        this.c.env.setTimeout(() => {
          this.trailingPush = false;
          void this.pushOverlay();
        }, OVERLAY_PUSH_MS - (now - s.lastOverlayPushAt));
      }
      return;
    }
    s.lastOverlayPushAt = now;
    const fight = this.c.liveStored() ?? s.sessionFights[0];
    const payload: { fight?: StoredFight; metric: string; opacity: number } = {
      metric: s.settings.overlayMetric,
      opacity: s.settings.overlayOpacity,
    };
    if (fight) payload.fight = fight;
    try {
      await shell.emitTo(OVERLAY_LABEL, "kezo://rezov", payload);
    } catch {
      // The overlay window may have been closed; the next render tries again.
    }
  }

  async exportCsv(fight: StoredFight): Promise<void> {
    const text = fightToCsv(fight);
    const name = exportFileName(fight);
    if (!this.c.inShell) {
      this.env.download(name, text, "text/csv");
      this.showToast("CSV saved");
      return;
    }
    try {
      const path = await this.c.host.pickSave(name);
      if (!path) return;
      await this.c.host.saveText(path, text);
      this.showToast("CSV saved");
    } catch {
      // A failed save ends quietly: no "CSV saved".
    }
  }

  async copySummary(fight: StoredFight): Promise<void> {
    try {
      await this.env.writeClipboard(chatSummary(fight));
      this.showToast("Summary copied — paste it in chat");
    } catch {
      // The clipboard refused the write; nothing to report.
    }
  }

  private async startFolder(): Promise<string> {
    const dir = this.state.settings.logDir;
    if (dir) return dir;
    return this.c.host.defaultLogDir();
  }

  async saveSettingsFromDialog(): Promise<void> {
    const s = this.state;
    const form = this.env.readSettingsForm();
    const folder = form.logDir.trim();
    const changed = folder !== (s.settings.logDir ?? "");
    const settings = { ...s.settings };
    if (folder === "") delete settings.logDir;
    else settings.logDir = folder;
    settings.overlayMetric = form.overlayMetric as MetricId;
    settings.overlayOpacity = Number(form.overlayOpacity);
    const minimum = form.minFightSeconds.trim() === "" ? NaN : Number(form.minFightSeconds);
    settings.minFightSeconds = Number.isFinite(minimum) ? minimum : 0;
    s.settings = settings;
    s.settingsOpen = false;
    try {
      saveSettings(settings);
    } catch {
      // The record keeps the new values for this run even when the store refused them.
    }
    await this.pushOverlay(true);
    if (changed && s.follower?.running) await this.c.startLive();
  }

  /** Runs the action of one click; returns once the action has finished. */
  async click(target: ClickTarget): Promise<void> {
    const s = this.state;
    const c = this.c;
    if (target.fight !== undefined) {
      const live = c.liveStored();
      s.selectedFightId = live && target.fight === live.id ? null : target.fight;
      s.selectedActor = null;
    } else if (target.view !== undefined) {
      s.view = target.view === "history" ? "history" : "session";
    } else if (target.metric !== undefined) {
      s.selectedMetric = target.metric as MetricId;
    } else if (target.actor !== undefined) {
      s.selectedActor = target.actor;
    } else if (target.act !== undefined) {
      if (target.act === "browse") {
        await this.browse();
        return;
      }
      await this.act(target.act);
    } else {
      return;
    }
    c.scheduleRender();
  }

  private async browse(): Promise<void> {
    if (!this.c.inShell) return;
    try {
      const path = await this.c.host.pickFolder(await this.startFolder());
      if (path) this.env.setFolderField(path);
    } catch {
      // A dialog that fails is a cancelled dialog.
    }
  }

  private async act(act: string): Promise<void> {
    const s = this.state;
    const c = this.c;
    switch (act) {
      case "demo":
        c.playDemo();
        return;
      case "live":
        try {
          await c.startLive();
        } catch (error) {
          s.status = { kind: "error", text: error instanceof Error ? error.message : String(error) };
        }
        return;
      case "open": {
        if (!c.inShell) return;
        try {
          const path = await c.host.pickLog(await this.startFolder());
          if (path) await c.openLogFile(path);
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
        const fight = c.shownFight();
        if (fight) await this.copySummary(fight);
        return;
      }
      case "csv": {
        const fight = c.shownFight();
        if (fight) await this.exportCsv(fight);
        return;
      }
      case "clear-history":
        if (this.env.confirm("Delete all saved fights from history?")) {
          clearHistory();
          s.history = [];
        }
        return;
      case "settings":
        s.settingsOpen = true;
        return;
      case "close-settings":
        s.settingsOpen = false;
        return;
      case "save-settings":
        await this.saveSettingsFromDialog();
        return;
      case "update":
        if (s.updateOffer) {
          this.showToast("Downloading update…");
          try {
            await s.updateOffer.install();
          } catch {
            // A failed install shows nothing.
          }
        }
        return;
    }
  }

  /** Escape closes the settings dialog. */
  key(key: string): void {
    if (key === "Escape" && this.state.settingsOpen) {
      this.state.settingsOpen = false;
      this.c.scheduleRender();
    }
  }
}
