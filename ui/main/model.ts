// The main window's model: the data it shows and what the user picked. Live resources (the log
// follower, the demo's timer, the open session) and render bookkeeping belong to the controller,
// which is also the only writer of this record.
import type { MetricId, Settings, StoredFight } from "../analysis/types.ts";
import { loadHistory, loadSettings } from "../analysis/storage.ts";

export type StatusKind = "idle" | "live" | "error" | "file" | "demo";

export interface StatusLine {
  kind: StatusKind;
  text: string;
}

/** A newer version the update check found. */
export interface UpdateNotice {
  version: string;
  notes?: string;
}

export type ListView = "session" | "history";

/** The global lock shortcut as the host reports it. */
export interface LockShortcutState {
  /** "Ctrl+Shift+L", or "" when turned off. */
  shortcut: string;
  /** False when another program holds the combination. */
  active: boolean;
}

export interface MainModel {
  /** The program serves the page to a browser: a host behind it, but no shell windows. */
  inBrowser: boolean;
  settings: Settings;
  /** Saved fights, newest first. */
  history: StoredFight[];
  /** Fights that ended since the current source (live log, opened file, demo) started, newest first. */
  sessionFights: StoredFight[];
  /** The open fight as of the latest render; null while no fight is open. */
  live: StoredFight | null;
  /** The name of the file fights come from ("demo" for the demo); stored fights carry it as their source. */
  fileLabel: string | null;
  /** The name of an opened file while it is read; null otherwise. */
  reading: string | null;
  view: ListView;
  /** The picked fight; null follows the live fight. */
  selectedFightId: string | null;
  selectedMetric: MetricId;
  selectedActor: string | null;
  /** The death whose recap is shown, as an index into the shown fight's deaths; null for none. */
  selectedDeath: number | null;
  /** The second of the timeline under the pointer; null while the pointer is elsewhere. */
  timelinePointer: number | null;
  /** The fight list shows the pulls of each encounter together. */
  groupPulls: boolean;
  status: StatusLine;
  /** The log's owner, once a line has named them. */
  ownerName: string | null;
  updateOffer: UpdateNotice | null;
  overlayVisible: boolean;
  overlayLocked: boolean;
  settingsOpen: boolean;
  appVersion: string;
  /** A plain notice that stays until dismissed (history that the full store cut). */
  notice: string | null;
  /** The folder the host last named as the game's default. */
  defaultLogDir: string | null;
  /** The host's lock shortcut; null outside the shell or before it was asked. */
  lockShortcut: LockShortcutState | null;
  /** Why the last change of the shortcut was refused, for the settings. */
  shortcutError: string | null;
}

export function createModel(
  settings: Settings = loadSettings(),
  history: StoredFight[] = loadHistory(),
  fields: Partial<MainModel> = {},
): MainModel {
  return {
    settings,
    history,
    sessionFights: [],
    live: null,
    fileLabel: null,
    reading: null,
    view: "session",
    selectedFightId: null,
    selectedMetric: "damage",
    selectedActor: null,
    selectedDeath: null,
    timelinePointer: null,
    groupPulls: false,
    status: { kind: "idle", text: "Starting…" },
    ownerName: null,
    updateOffer: null,
    overlayVisible: false,
    overlayLocked: false,
    inBrowser: false,
    settingsOpen: false,
    appVersion: "",
    notice: null,
    defaultLogDir: null,
    lockShortcut: null,
    shortcutError: null,
    ...fields,
  };
}
