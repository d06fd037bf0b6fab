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

/** The saved fights, newest first; an unreadable value reads as an empty list. */
export function loadHistory(store: StorageLike = defaultStorage()): StoredFight[] {
  const text = read(store, HISTORY_KEY);
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as StoredFight[]) : [];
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
  const entry: StoredFight = { ...fight, live: false };
  let next = [entry, ...list.filter((f) => f.id !== fight.id)].slice(0, HISTORY_LIMIT);
  try {
    store.setItem(HISTORY_KEY, JSON.stringify(next));
  } catch {
    next = next.slice(0, Math.floor(next.length / 2));
    store.setItem(HISTORY_KEY, JSON.stringify(next));
  }
  return next;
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
