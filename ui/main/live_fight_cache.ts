// The open fight in its stored form is read from the core for every render. A render that
// follows no new data (a tab click, a scroll, the overlay's push) reuses the last reading; and
// a fight so large that reading it takes long is read at most every BACKOFF times that long,
// so the page keeps answering while a crowd of thousands fights on.
import type { Fight, StoredFight } from "../analysis/types.ts";

/** A reading is reused until this many times its own cost has passed... */
export const BACKOFF = 8;
/** ...when it took longer than this (ms): an ordinary fight is read at every render with news. */
export const SLOW_READING_MS = 20;

export class LiveFightCache {
  #fight: Fight | null = null;
  #key: readonly unknown[] = [];
  #stored: StoredFight | null = null;
  #at = 0;
  #cost = 0;
  #stale = false;

  /** True when the last reading given out predates data that has come since. */
  get stale(): boolean {
    return this.#stale;
  }

  /**
   * The fight's stored form: the last one while the fight and `key` are unchanged, or while a
   * new reading is not yet due; else `build()`'s, timed by `clock`.
   */
  get(fight: Fight, key: readonly unknown[], clock: () => number, build: () => StoredFight): StoredFight {
    const now = clock();
    if (this.#stored && this.#fight === fight) {
      const same = key.length === this.#key.length && key.every((k, i) => Object.is(k, this.#key[i]));
      if (same || now < this.#at + this.#cost * BACKOFF) {
        this.#stale = !same;
        return this.#stored;
      }
    }
    const stored = build();
    this.#fight = fight;
    this.#key = key;
    this.#stored = stored;
    this.#at = clock();
    const cost = this.#at - now;
    this.#cost = cost > SLOW_READING_MS ? cost : 0;
    this.#stale = false;
    return stored;
  }

  /** Ms until the reading given last may be replaced by a newer one; 0 when it may be now. */
  dueIn(clock: () => number): number {
    return Math.max(0, this.#at + this.#cost * BACKOFF - clock());
  }
}
