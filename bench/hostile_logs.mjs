#!/usr/bin/env node
// Logs that are hard on the pages rather than on the parser: one fight of a huge crowd, one
// fight lasting days, tens of thousands of tiny fights. Written on demand, never kept in the
// repository; `scale` shrinks each of them in proportion for tests.
//
//   node bench/hostile_logs.mjs KIND OUT [--scale 1]     KIND: crowd, long, many, horde
//   node bench/hostile_logs.mjs normal OUT --bytes N --cli build/cli/kezo-cli
import { execFileSync } from "node:child_process";
import { closeSync, openSync, writeSync } from "node:fs";
import { pathToFileURL } from "node:url";

const DAY_MS = 86_400_000;
const POSITION = "|(0.00,0.00,0.00,0.00)|(";
const DAMAGE = "[ApplyEffect {836045448945477}: Damage {836045448945501}]";
const HEAL = "[ApplyEffect {836045448945477}: Heal {836045448945500}]";
const ENTER = "[Event {836045448945472}: EnterCombat {836045489733632}]";
const EXIT = "[Event {836045448945472}: ExitCombat {836045489733633}]";
const AREA = "[AreaEntered {836045448953664}: Hollow Spire {900000000000101} 8 Player Master {900000000000102}]";
const BOSS_HP = 9_000_000_000;
const START = 20 * 3_600_000;

/** What each kind stands for, at scale 1. */
export const HOSTILE_KINDS = {
  crowd: "one fight of 12,500 players (about 3 MB)",
  long: "one fight of 800,000 seconds (about 11 MB)",
  many: "30,000 fights of 5 s (about 26 MB)",
  horde: "one fight of 200,000 players (about 40 MB)",
};

function clock(ms) {
  const d = ((ms % DAY_MS) + DAY_MS) % DAY_MS;
  const two = (n) => String(n).padStart(2, "0");
  const h = Math.floor(d / 3_600_000);
  const m = Math.floor((d % 3_600_000) / 60_000);
  const s = Math.floor((d % 60_000) / 1000);
  return `${two(h)}:${two(m)}:${two(s)}.${String(d % 1000).padStart(3, "0")}`;
}

function player(index, hp = 380_000) {
  const name = index === 0 ? "Vexa Morn" : `Player ${index}`;
  return `@${name}#69${String(1e12 + index)}${POSITION}${hp}/400000)`;
}

function boss(hp) {
  return `Dread Master Styrak {900000000000201}:4001${POSITION}${Math.max(0, Math.round(hp))}/${BOSS_HP})`;
}

const ABILITIES = ["Grav Round", "Demolition Round", "High Impact Bolt", "Full Auto", "Hammer Shot"].map(
  (name, i) => `${name} {90000000000030${i}}`,
);

function hit(at, who, amount, bossHp) {
  const ability = ABILITIES[who % ABILITIES.length];
  return `[${clock(at)}] [${player(who)}] [${boss(bossHp)}] [${ability}] ${DAMAGE} (${amount} energy {836045448940874}) <${amount}.0>\n`;
}

function heal(at, who, target, amount) {
  return `[${clock(at)}] [${player(who)}] [${player(target)}] [Kolto Shell {900000000000401}] ${HEAL} (${amount} ~${amount}) <${amount / 2}.0>\n`;
}

function framing(at, effect) {
  return `[${clock(at)}] [${player(0, 400_000)}] [] [] ${effect}\n`;
}

/** The log's text in pieces of a few thousand lines. */
export function* hostileLog(kind, scale = 1) {
  if (!(kind in HOSTILE_KINDS)) throw new Error(`unknown kind ${kind}`);
  let out = framing(START - 60_000, AREA) + framing(START, ENTER);
  let bossHp = BOSS_HP;
  const flushEvery = 4000;
  let lines = 0;
  const piece = function* () {
    if (++lines % flushEvery === 0) {
      yield out;
      out = "";
    }
  };
  if (kind === "crowd" || kind === "horde") {
    // Everyone hits the boss once, every fourth also heals someone; 10 ms apart.
    const players = Math.max(2, Math.round((kind === "crowd" ? 12_500 : 200_000) * scale));
    let at = START + 10;
    for (let i = 0; i < players; i++, at += 10) {
      const amount = 1000 + ((i * 7919) % 20_000);
      bossHp -= amount;
      out += hit(at, i, amount, bossHp);
      if (i % 4 === 3) out += heal(at + 5, i, (i * 31) % players, 500 + (i % 3000));
      yield* piece();
    }
    out += framing(at + 500, EXIT);
  } else if (kind === "long") {
    // Four players take turns every 15 s, so the fight never goes idle.
    const seconds = Math.max(30, Math.round(800_000 * scale));
    let at = START;
    for (let s = 15; s < seconds; s += 15) {
      at = START + s * 1000;
      const who = (s / 15) % 4;
      const amount = 2000 + ((s * 13) % 9000);
      bossHp -= amount;
      out += hit(at, who, amount, bossHp);
      yield* piece();
    }
    out += framing(at + 800, EXIT);
  } else {
    // Enter, two blows over 5.2 s (the shortest fight listed lasts 5 s), exit; the next 2.5 s later.
    const fights = Math.max(1, Math.round(30_000 * scale));
    let at = START;
    out = framing(START - 60_000, AREA);
    for (let f = 0; f < fights; f++) {
      out += framing(at, ENTER);
      for (let k = 1; k <= 2; k++) out += hit(at + k * 2600, k, 3000 + ((f * 37 + k) % 4000), BOSS_HP);
      out += framing(at + 5500, EXIT);
      at += 8000;
      yield* piece();
    }
  }
  if (out !== "") yield out;
}

function writePieces(path, pieces) {
  const fd = openSync(path, "w");
  let bytes = 0;
  try {
    for (const text of pieces) bytes += writeSync(fd, text);
  } finally {
    closeSync(fd);
  }
  return bytes;
}

/** Writes the kind's log to path; returns its size in bytes. */
export function writeHostileLog(kind, path, scale = 1) {
  return writePieces(path, hostileLog(kind, scale));
}

/**
 * A log of ordinary fights of at least `bytes` bytes: back-to-back demo fights of 2 to 6
 * minutes, each with its own boss, seed and start, as the desktop benchmark opens.
 */
export function writeNormalLog(path, bytes, cli) {
  function* demos() {
    let size = 0;
    for (let i = 0; size < bytes; i++) {
      const minute = (i * 7) % 1440;
      const text = execFileSync(cli, [
        "demo", "--seconds", String(120 + (i % 6) * 45), "--seed", String(i + 1),
        "--boss-name", `Bench Boss ${i % 97}`,
        "--start-clock", `${String(Math.floor(minute / 60)).padStart(2, "0")}:${String(minute % 60).padStart(2, "0")}:00`,
      ], { maxBuffer: 1 << 30 });
      size += text.length;
      yield text;
    }
  }
  return writePieces(path, demos());
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const [kind, out] = process.argv.slice(2);
  const arg = (name) => {
    const i = process.argv.indexOf(name);
    return i >= 0 ? process.argv[i + 1] : undefined;
  };
  if (!kind || !out) {
    console.error("usage: hostile_logs.mjs KIND OUT [--scale S] | normal OUT --bytes N --cli PATH");
    process.exit(2);
  }
  const bytes =
    kind === "normal"
      ? writeNormalLog(out, Number(arg("--bytes")), arg("--cli"))
      : writeHostileLog(kind, out, Number(arg("--scale") ?? 1));
  console.log(`${out}: ${(bytes / 1e6).toFixed(1)} MB`);
}
