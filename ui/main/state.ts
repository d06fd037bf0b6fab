import type { MetricId, Settings, StoredFight } from "../analysis/types.ts";
import type { Fight } from "../analysis/types.ts";
import { loadHistory, loadSettings } from "../analysis/storage.ts";
import type { LiveLogFollower } from "./follower.ts";

export type StatusKind = "idle" | "live" | "error" | "file" | "demo";

export interface StatusLine {
  kind: StatusKind;
  text: string;
}

export interface UpdateOffer {
  version: string;
  notes?: string;
  install: () => Promise<void>;
}

export type ListView = "session" | "history";

/** The main window's page state: one instance, owned by the controller. */
export interface MainWindowState {
  /** True when the page runs inside the desktop shell; false in a plain browser (web preview). */
  inShell: boolean;
  /** The live fight's stored form, recomputed by the controller before each render; null without an open live fight. */
  live: StoredFight | null;
  settings: Settings;
  history: StoredFight[];
  sessionFights: StoredFight[];
  liveFight: Fight | null;
  liveMidnight: number | null;
  fileLabel: string | null;
  view: ListView;
  selectedFightId: string | null;
  selectedMetric: MetricId;
  selectedActor: string | null;
  status: StatusLine;
  ownerName: string | null;
  follower: LiveLogFollower | null;
  updateOffer: UpdateOffer | null;
  overlayVisible: boolean;
  overlayLocked: boolean;
  demoTimer: ReturnType<typeof setInterval> | null;
  appVersion: string;
  lastBarsKey: string;
  timelineWidth: number;
  settingsOpen: boolean;
  renderPending: number | null;
  lastOverlayPushAt: number;
}

export function createState(
  settings: Settings = loadSettings(),
  history: StoredFight[] = loadHistory(),
): MainWindowState {
  return {
    inShell: false,
    live: null,
    settings,
    history,
    sessionFights: [],
    liveFight: null,
    liveMidnight: null,
    fileLabel: null,
    view: "session",
    selectedFightId: null,
    selectedMetric: "damage",
    selectedActor: null,
    status: { kind: "idle", text: "Starting…" },
    ownerName: null,
    follower: null,
    updateOffer: null,
    overlayVisible: false,
    overlayLocked: false,
    demoTimer: null,
    appVersion: "",
    lastBarsKey: "",
    timelineWidth: 900,
    settingsOpen: false,
    renderPending: null,
    lastOverlayPushAt: 0,
  };
}
