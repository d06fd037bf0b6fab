// The demo: a synthetic log played into a session in scaled time, so a fight builds up live.
import { generateDemoPlayback } from "../analysis/index.ts";

export const DEMO_STEP_MS = 120;
export const DEMO_SECONDS = 150;
export const DEFAULT_DEMO_SPEED = 6;

/** The speed the page's address asks for (?speed=N), else the default; 0 and nonsense read as the default. */
export function demoSpeed(search: string): number {
  const raw = new URLSearchParams(search).get("speed");
  const speed = raw === null ? NaN : Number(raw);
  return Number.isFinite(speed) && speed !== 0 ? speed : DEFAULT_DEMO_SPEED;
}

/** The demo the page's address pins (?seed=N, a whole number), so a check or a bug report replays the same fight; else null. */
export function demoSeed(search: string): number | null {
  const raw = new URLSearchParams(search).get("seed");
  if (raw === null || !/^\d{1,9}$/.test(raw)) return null;
  return Number(raw);
}

export interface DemoClock {
  monotonicNow(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

/** Feeds one demo log's lines on a timer; `onStep` gets each batch (maybe empty) and whether it was the last. */
export class DemoPlayback {
  private timer: unknown = null;

  constructor(
    private readonly clock: DemoClock,
    private readonly onStep: (text: string, done: boolean) => void,
  ) {}

  get playing(): boolean {
    return this.timer !== null;
  }

  start(seed: number, speed: number): void {
    this.stop();
    const { lines, dueMs } = generateDemoPlayback({ seconds: DEMO_SECONDS, seed });
    const startedAt = this.clock.monotonicNow();
    let next = 0;
    const step = () => {
      const elapsed = Math.max(0, (this.clock.monotonicNow() - startedAt) * speed);
      const batch: string[] = [];
      while (next < lines.length && dueMs[next]! <= elapsed) {
        batch.push(lines[next]!);
        next++;
      }
      const done = next >= lines.length;
      if (done) this.stop();
      this.onStep(batch.length > 0 ? batch.join("\n") + "\n" : "", done);
    };
    this.timer = this.clock.setInterval(step, DEMO_STEP_MS);
  }

  stop(): void {
    if (this.timer !== null) this.clock.clearInterval(this.timer);
    this.timer = null;
  }
}
