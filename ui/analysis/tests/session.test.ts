// CombatLogSession over the core: callbacks in order and while the session shows their state,
// a throwing callback, fight handles, text crossing into the core.
import { test } from "node:test";
import assert from "node:assert/strict";
import { CombatLogSession, parseLog, summarize, toStored } from "../index.ts";
import type { Fight } from "../types.ts";

const ME = "@Me#690000000000001|(0.00,0.00,0.00,0.00)|(400000/400000)";
const clock = (s: number) =>
  `${String(Math.floor(s / 3600)).padStart(2, "0")}:${String(Math.floor(s / 60) % 60).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}.000`;
const area = (s: number, name: string) =>
  `[${clock(s)}] [${ME}] [] [] [AreaEntered {836045448953664}: ${name} {1}]`;
const enter = (s: number) => `[${clock(s)}] [${ME}] [] [] [Event {836045448945472}: EnterCombat {836045489733632}]`;
const exit = (s: number) => `[${clock(s)}] [${ME}] [] [] [Event {836045448945472}: ExitCombat {836045489733633}]`;
const hit = (s: number, target = "Dummy", amount = 1000) =>
  `[${clock(s)}] [${ME}] [${target} {900}:1|(0.00,0.00,0.00,0.00)|(100/5000)] [Strike {901}] ` +
  `[ApplyEffect {836045448945477}: Damage {836045448945501}] (${amount} energy {902})`;

/** Three fights: the second is closed by the third's EnterCombat, the third by ExitCombat. */
const THREE_FIGHTS = [
  area(100, "Arena"),
  enter(101), hit(102), hit(103), exit(104),
  enter(110), hit(111, "Boss"),
  enter(120), hit(121, "Add"), exit(125),
].join("\n") + "\n";

function recorder(session: () => CombatLogSession) {
  const log: string[] = [];
  const events = {
    onArea: (a: string) => log.push(`area ${a}`),
    onFightStart: (f: Fight) => log.push(`start ${f.id} current=${session().current?.id} ended=${f.ended}`),
    onFightEnd: (f: Fight) => log.push(`end ${f.id} current=${session().current?.id ?? "none"} ended=${f.ended}`),
  };
  return { log, events };
}

test("callbacks come in the core's order and see the state they report", () => {
  let s!: CombatLogSession;
  const { log, events } = recorder(() => s);
  s = new CombatLogSession(events);
  s.feed(THREE_FIGHTS);
  s.finish();
  assert.deepEqual(log, [
    "area Arena",
    "start 1 current=1 ended=false",
    "end 1 current=none ended=true",
    "start 2 current=2 ended=false",
    "end 2 current=none ended=true",
    "start 3 current=3 ended=false",
    "end 3 current=none ended=true",
  ]);
  assert.deepEqual(s.fights.map((f) => f.id), [1, 2, 3]);
  assert.equal(s.owner, "Me");
  assert.equal(s.linesRead, 10);
  s.dispose();
});

test("a throwing callback reaches the caller; the following lines wait for the next feed", () => {
  const failure = new Error("store failed");
  let s!: CombatLogSession;
  const { log, events } = recorder(() => s);
  let throwOnce = true;
  s = new CombatLogSession({
    ...events,
    onFightEnd: (f) => {
      events.onFightEnd(f);
      if (throwOnce) {
        throwOnce = false;
        throw failure;
      }
    },
  });
  assert.throws(() => s.feed(THREE_FIGHTS), (e) => e === failure);
  // The ExitCombat line of fight 1 was handled whole; nothing after it.
  assert.equal(s.linesRead, 5);
  assert.equal(s.current, undefined);
  assert.deepEqual(s.fights.map((f) => [f.id, f.ended]), [[1, true]]);

  s.feed("");
  s.finish();
  const clean = parseLog(THREE_FIGHTS);
  assert.equal(s.linesRead, clean.linesRead);
  assert.deepEqual(s.fights.map((f) => toStored(f)), clean.fights.map((f) => toStored(f)));
  assert.equal(log.filter((l) => l.startsWith("end")).length, 3, "every fight still ends once");
  s.dispose();
  clean.dispose();
});

test("the line in which a callback throws is finished, later callbacks of that line included", () => {
  const log: string[] = [];
  const s = new CombatLogSession({
    onFightEnd: (f) => {
      log.push(`end ${f.id}`);
      throw new Error("boom");
    },
    onFightStart: (f) => log.push(`start ${f.id}`),
  });
  // Fight 2 is closed by the EnterCombat that opens fight 3.
  assert.throws(() => s.feed([enter(110), hit(111), enter(120), hit(121)].join("\n") + "\n"), /boom/);
  assert.deepEqual(log, ["start 1", "end 1", "start 2"]);
  assert.equal(s.current?.id, 2);
  assert.equal(s.linesRead, 3);
  // finish() handles the held line first, then closes.
  assert.throws(() => s.finish(), /boom/);
  assert.deepEqual(log, ["start 1", "end 1", "start 2", "end 2"]);
  assert.equal(s.current, undefined);
  s.dispose();
});

test("callbacks must not feed their own session; dispose inside one waits for the operation", () => {
  const s: CombatLogSession = new CombatLogSession({ onFightStart: () => s.feed(hit(200) + "\n") });
  assert.throws(() => s.feed(enter(101) + "\n"), /must not feed/);
  s.dispose();

  const d: CombatLogSession = new CombatLogSession({ onFightEnd: () => d.dispose() });
  d.feed(THREE_FIGHTS);
  assert.equal(d.disposed, true);
  assert.throws(() => d.feed("x\n"), /after dispose/);
});

test("fight handles: one object per fight, live values, dropped and disposed fights", () => {
  let started: Fight | undefined;
  const s = new CombatLogSession({ onFightStart: (f) => (started ??= f) });
  s.feed([enter(101), hit(102), hit(105)].join("\n") + "\n");
  const live = s.current!;
  assert.equal(live, started);
  assert.equal(live, s.fights[0]);
  assert.deepEqual([live.start, live.lastActivity, live.end, live.ended, live.actorCount], [101000, 105000, 105000, false, 1]);
  assert.equal(toStored(live, null, "x.txt").live, true);
  s.feed(exit(108) + "\n");
  assert.deepEqual([live.end, live.ended], [108000, true]);
  assert.equal(toStored(live).live, false);

  // A fight with nothing in it is dropped at its close: no onFightEnd, and its handle says so.
  s.feed(enter(200) + "\n");
  const empty = s.current!;
  s.feed(exit(201) + "\n");
  assert.deepEqual([empty.ended, empty.actorCount, s.fights.length], [true, 0, 1]);
  const stored = toStored(empty, 1000, "x.txt");
  assert.deepEqual([stored.id, stored.rows, stored.source, stored.live], ["1000-200000", [], "x.txt", false]);
  assert.deepEqual(summarize(empty, 1000), {
    id: "1000-200000", name: "Unknown", isBoss: false, owner: "Me", startedAt: 201000, durationMs: 1000, rows: [], deaths: [],
  });

  s.feed(enter(300) + "\n" + hit(301) + "\n");
  const open = s.current!;
  s.dispose();
  assert.deepEqual([live.start, live.end, live.ended, live.owner], [101000, 108000, true, "Me"]);
  assert.deepEqual([open.start, open.lastActivity, open.ended, open.actorCount], [300000, 301000, true, 1], "released while open: over");
  assert.throws(() => toStored(live), /disposed/);
});

/** text, then a line of spaces, so that what follows starts at unit `at`. */
const padded = (text: string, at: number) => text + " ".repeat(at - text.length - 1) + "\n";

test("text reaches the core intact: split lines, CR LF, non-ASCII and astral characters at piece edges", () => {
  const name = "Zoë \u{1F600} Ω";
  const line = hit(300, name);
  const cases: { label: string; feeds: string[] }[] = [
    { label: "whole", feeds: [enter(299) + "\n" + line + "\n"] },
    { label: "split inside the name", feeds: [enter(299) + "\n" + line.slice(0, line.indexOf("\u{1F600}") + 1), line.slice(line.indexOf("\u{1F600}") + 1) + "\n"] },
    { label: "CR LF", feeds: [enter(299) + "\r\n" + line + "\r\n"] },
    { label: "last line only at finish", feeds: [enter(299) + "\n" + line] },
    // The wrapper encodes in pieces of 2^20 units: put the emoji across that edge.
    { label: "across a piece edge", feeds: [padded(enter(299) + "\n", (1 << 20) - 1 - line.indexOf("\u{1F600}")) + line + "\n"] },
  ];
  assert.equal(cases[4]!.feeds[0]!.codePointAt((1 << 20) - 1), 0x1f600);
  for (const c of cases) {
    const s = new CombatLogSession();
    for (const f of c.feeds) s.feed(f);
    s.finish();
    const summary = summarize(s.fights[0]!);
    assert.equal(summary.name, name, c.label);
    s.dispose();
  }
});

test("feedBytes reads a piece of a file by read_from's rule: UTF-8 when valid as a whole, else a character per byte", () => {
  const name = "Zoë Ω";
  const utf8 = new TextEncoder().encode(enter(299) + "\n" + hit(300, name) + "\n");
  // The same line in ISO 8859-1: ë is the single byte 0xEB, so the piece is not UTF-8.
  const latin1 = Uint8Array.from([...(enter(299) + "\n" + hit(300, "Zoë") + "\n")].map((c) => c.charCodeAt(0)));
  const bom = Uint8Array.from([0xef, 0xbb, 0xbf, ...utf8]);
  const cases: [string, Uint8Array[], string][] = [
    ["UTF-8", [utf8], name],
    ["ISO 8859-1", [latin1], "Zoë"],
    ["each piece by its own bytes", [latin1.subarray(0, latin1.indexOf(0x0a) + 1), latin1.subarray(latin1.indexOf(0x0a) + 1)], "Zoë"],
    ["a byte order mark stays part of the first line", [bom], name],
  ];
  for (const [label, pieces, want] of cases) {
    const s = new CombatLogSession();
    for (const piece of pieces) s.feedBytes(piece);
    s.finish();
    assert.equal(summarize(s.fights[0]!).name, want, label);
    s.dispose();
  }
});

test("feedBytes after a throwing callback: the rest of the piece waits and goes before the next one", () => {
  const failure = new Error("store failed");
  let throws = 2;
  const ended: number[] = [];
  const s = new CombatLogSession({
    onFightEnd: (f) => {
      ended.push(f.id);
      if (throws-- > 0) throw failure;
    },
  });
  const bytes = new TextEncoder().encode(THREE_FIGHTS);
  const cut = new TextEncoder().encode(THREE_FIGHTS.slice(0, THREE_FIGHTS.indexOf(enter(120)))).length;
  // Fight 1 ends inside the first piece, fight 2 inside the second, after the first's rest.
  assert.throws(() => s.feedBytes(bytes.subarray(0, cut)), (e) => e === failure);
  assert.equal(s.linesRead, 5);
  assert.throws(() => s.feedBytes(bytes.subarray(cut)), (e) => e === failure);
  assert.deepEqual(ended, [1, 2]);
  s.feedBytes(new Uint8Array(0));
  s.finish();
  const clean = parseLog(THREE_FIGHTS);
  assert.equal(s.linesRead, clean.linesRead);
  assert.deepEqual(s.fights.map((f) => toStored(f)), clean.fights.map((f) => toStored(f)));
  assert.deepEqual(ended, [1, 2, 3]);
  s.dispose();
  clean.dispose();
});
