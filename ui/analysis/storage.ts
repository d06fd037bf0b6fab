// The saved history of finished fights and the user's settings, in the page's local storage.
import type { Settings, StoredFight } from "./types.ts";

export const HISTORY_KEY = "kezo.history.v1";
export const SETTINGS_KEY = "kezo.settings.v1";
export const HISTORY_LIMIT = 300;

/** The part of the Web Storage interface used here; tests pass their own. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

class MemoryStorage implements StorageLike {
  #values = new Map<string, string>();
  getItem(key: string): string | null {
    return this.#values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.#values.set(key, String(value));
  }
  removeItem(key: string): void {
    this.#values.delete(key);
  }
}

let fallback: StorageLike | undefined;

/**
 * The page's localStorage; where there is none (node, or a browser that refuses access) a store
 * in memory that lasts as long as the page.
 */
export function defaultStorage(): StorageLike {
  try {
    const local = (globalThis as { localStorage?: StorageLike }).localStorage;
    if (local) return local;
  } catch {
    // Access itself can throw (storage disabled): use memory.
  }
  return (fallback ??= new MemoryStorage());
}

function read(store: StorageLike, key: string): string | null {
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

/**
 * A fight as an earlier version stored it, in today's form. Fights were once kept without saying
 * that they had no date: their startedAt is already the time of day on the epoch's day, and their
 * id, "<midnight>-<start>", names the midnight they were summarised with, 0 for none.
 */
export function upgradeStoredFight(fight: StoredFight): StoredFight {
  const entry = fight as Partial<StoredFight> | null;
  if (typeof entry?.id !== "string" || !entry.id.startsWith("0-") || entry.undated === true) return fight;
  return { ...fight, undated: true };
}

/** The saved fights, newest first; an unreadable value reads as an empty list. */
export function loadHistory(store: StorageLike = defaultStorage()): StoredFight[] {
  const text = read(store, HISTORY_KEY);
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as StoredFight[]).map(upgradeStoredFight) : [];
  } catch {
    return [];
  }
}

/**
 * Puts the fight first (as not live), drops an older entry with its id, keeps the newest 300 and
 * writes the list. If the store refuses it, the newer half is written instead; if that fails too
 * the error is thrown and the stored value and the caller's list are unchanged.
 */
export function saveToHistory(
  list: readonly StoredFight[],
  fight: StoredFight,
  store: StorageLike = defaultStorage(),
): StoredFight[] {
  return saveToHistoryReporting(list, fight, store).list;
}

/** What one save did: the list now stored, and how many older fights the full store cost. */
export interface HistorySave {
  list: StoredFight[];
  /** Older fights dropped because the store was full (not those beyond the 300 cap). */
  dropped: number;
}

/** saveToHistory, also telling how many fights a full store made it drop. */
export function saveToHistoryReporting(
  list: readonly StoredFight[],
  fight: StoredFight,
  store: StorageLike = defaultStorage(),
): HistorySave {
  const entry: StoredFight = { ...fight, live: false };
  const full = [entry, ...list.filter((f) => f.id !== fight.id)].slice(0, HISTORY_LIMIT);
  try {
    store.setItem(HISTORY_KEY, JSON.stringify(full));
    return { list: full, dropped: 0 };
  } catch {
    const half = full.slice(0, Math.floor(full.length / 2));
    store.setItem(HISTORY_KEY, JSON.stringify(half));
    return { list: half, dropped: full.length - half.length };
  }
}

/** The plain notice for a save that had to drop older fights; nothing when none were dropped. */
export function historyFullNotice(save: HistorySave): string | null {
  if (save.dropped === 0) return null;
  const n = save.list.length;
  return n === 0
    ? "History is full: no fight could be kept"
    : `History is full: kept the newest ${n} fight${n === 1 ? "" : "s"}`;
}

/**
 * About how much the web view's store holds, in characters of stored text: WebKit refuses a
 * write once an origin's keys and values pass about 5 Mi characters.
 */
export const STORE_QUOTA_CHARS = 5 * 1024 * 1024;

export interface StoreUsage {
  fights: number;
  /** Characters that the history takes in the store. */
  historyChars: number;
  /** Share of the store's quota in use by all of the program's keys, 0 to 1. */
  share: number;
}

/** How full the store is, for the settings. */
export function storeUsage(store: StorageLike = defaultStorage()): StoreUsage {
  const history = read(store, HISTORY_KEY) ?? "";
  let used = 0;
  for (const key of [HISTORY_KEY, SETTINGS_KEY, OVERLAY_KEY, OVERLAY_VIEW_KEY]) {
    const value = read(store, key);
    if (value !== null) used += key.length + value.length;
  }
  return {
    fights: loadHistory(store).length,
    historyChars: history.length,
    share: Math.min(1, used / STORE_QUOTA_CHARS),
  };
}

/** One line for the settings: "162 fights · 38% of the store". */
export function storeUsageText(usage: StoreUsage): string {
  const pct = usage.share > 0 && usage.share < 0.01 ? "under 1" : String(Math.round(usage.share * 100));
  return `${usage.fights} fight${usage.fights === 1 ? "" : "s"} · ${pct}% of the store`;
}

export function clearHistory(store: StorageLike = defaultStorage()): void {
  store.removeItem(HISTORY_KEY);
}

export function defaultSettings(): Settings {
  return { overlayMetric: "damage", overlayOpacity: 0.82, minFightSeconds: 5 };
}

/** The defaults with every stored member laid over them, unknown members included, unchecked. */
export function loadSettings(store: StorageLike = defaultStorage()): Settings {
  const settings = defaultSettings();
  const text = read(store, SETTINGS_KEY);
  let value: unknown;
  try {
    value = JSON.parse(text ? text : "{}");
  } catch {
    return settings;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return settings;
  for (const [name, member] of Object.entries(value)) {
    // defineProperty rather than assignment, so a member named "__proto__" stays a member.
    Object.defineProperty(settings, name, { value: member, enumerable: true, writable: true, configurable: true });
  }
  return settings;
}

/** Writes the settings; a failed write is thrown to the caller. */
export function saveSettings(settings: Settings, store: StorageLike = defaultStorage()): void {
  store.setItem(SETTINGS_KEY, JSON.stringify(settings));
}

// ---- the overlay, as the player left it ---------------------------------------------------

/** Whether the overlay was shown and locked: written by the main window, read by both pages. */
export const OVERLAY_KEY = "kezo.overlay.v1";
/** The metric picked on the overlay itself: written by the overlay page only. */
export const OVERLAY_VIEW_KEY = "kezo.overlay-view.v1";

export interface OverlayMemory {
  shown: boolean;
  locked: boolean;
}

export interface OverlayViewMemory {
  /** The metric the overlay showed. */
  metric: string;
  /** The metric setting when it was picked, so that a later change of the setting still wins. */
  settingMetric: string | null;
}

function readObject(store: StorageLike, key: string): Record<string, unknown> | null {
  const text = read(store, key);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

export function loadOverlayMemory(store: StorageLike = defaultStorage()): OverlayMemory {
  const v = readObject(store, OVERLAY_KEY);
  return { shown: v?.["shown"] === true, locked: v?.["locked"] === true };
}

/** Remembers the overlay's state; a refused write only costs the memory of it. */
export function saveOverlayMemory(memory: OverlayMemory, store: StorageLike = defaultStorage()): void {
  try {
    store.setItem(OVERLAY_KEY, JSON.stringify({ shown: memory.shown, locked: memory.locked }));
  } catch {
    // The overlay then starts as the defaults say next time; nothing else depends on it.
  }
}

export function loadOverlayView(store: StorageLike = defaultStorage()): OverlayViewMemory | null {
  const v = readObject(store, OVERLAY_VIEW_KEY);
  const metric = v?.["metric"];
  if (typeof metric !== "string") return null;
  const setting = v?.["settingMetric"];
  return { metric, settingMetric: typeof setting === "string" ? setting : null };
}

export function saveOverlayView(view: OverlayViewMemory, store: StorageLike = defaultStorage()): void {
  try {
    store.setItem(OVERLAY_VIEW_KEY, JSON.stringify(view));
  } catch {
    // As above: only the memory of the picked metric is lost.
  }
}
