// Opening a large log meets the WebAssembly core cold: the web view runs its code in slower tiers
// until it has compiled the hot paths, and the first 4 MiB piece takes 0.2–0.4 s instead of a few
// hundredths. While the player picks a file in the Open dialog the page has nothing to do: it
// reads a short generated log there as an open reads a file (bytes in, each ended fight in its
// listed form), so that the file comes to a warm core. Once per page, and only when the player
// opens a file, not at every start.
import { CombatLogSession, generateDemoLog, toShown } from "../analysis/index.ts";

// Three fights of five minutes, about 3.6 MB of log: enough for the web view to compile the paths
// an open takes.
const WARM_UP_FIGHTS = 3;
const WARM_UP_SECONDS = 300;

let warmed = false;

/** Reads a short generated log through the core and lets all of it go; only the first call works. */
export function warmUpCore(): void {
  if (warmed) return;
  warmed = true;
  const encoder = new TextEncoder();
  const session = new CombatLogSession({ onFightEnd: (fight) => void toShown(fight, null, null) });
  try {
    for (let i = 0; i < WARM_UP_FIGHTS; i++) {
      const text = generateDemoLog({ seconds: WARM_UP_SECONDS, seed: i + 1, startClock: `${10 + i}:00:00` });
      session.feedBytes(encoder.encode(text));
    }
    session.finish();
  } finally {
    session.dispose();
  }
}
