// The free functions over the core: arguments and results cross the boundary intact.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  METRICS,
  chatSummary,
  csvField,
  escapeHtml,
  exportFileName,
  fightToCsv,
  formatDuration,
  formatNumber,
  generateDemoLog,
  generateDemoPlayback,
  isBossName,
  logFileMidnight,
  metricValues,
  rankMetric,
  parseLog,
  parseTimestamp,
  summarize,
  toStored,
} from "../index.ts";
import type { FightSummary } from "../types.ts";

const demo = parseLog(generateDemoLog());
const stored = toStored(demo.fights[0]!, undefined, "demo");
demo.dispose();

test("texts and numbers in and out", () => {
  const cases: [unknown, unknown][] = [
    [formatNumber(999_999), "1000.0k"],
    [formatNumber(-20_000), "-20,000"],
    [formatDuration(179_996), "3:00"],
    [escapeHtml(`Zoë's <"Ω"> & \u{1F600}`), "Zoë&#39;s &lt;&quot;Ω&quot;&gt; &amp; \u{1F600}"],
    [escapeHtml(""), ""],
    [csvField('Kōrr, "the" Ω'), '"Kōrr, ""the"" Ω"'],
    [csvField(-0), "0"],
    [csvField(12), "12"],
    [csvField(-3), "-3"],
    [csvField("=HYPERLINK(1)"), "'=HYPERLINK(1)"],
    [csvField("a\rb"), '"a\rb"'],
    [parseTimestamp(" 1:02:03.5 "), 3_723_500],
    [parseTimestamp("25:00"), undefined],
    [logFileMidnight("combat_2024-01-05_21_00_00.txt"), new Date(2024, 0, 5).getTime()],
    [logFileMidnight("combat_log.txt"), undefined],
    [isBossName("TRAINING DUMMY"), true],
    [isBossName("Training"), false],
    [METRICS.map((m) => m.id).join(), "damage,healing,taken,threat"],
  ];
  for (const [actual, expected] of cases) assert.deepEqual(actual, expected);
  assert.ok(Object.isFrozen(METRICS) && Object.isFrozen(METRICS[0]));
});

test("demo options reach the generator, each by its own flag", () => {
  const lines = (options: Parameters<typeof generateDemoLog>[0]) => generateDemoLog(options).split("\n").slice(0, -1);
  assert.equal(generateDemoLog({ seed: 0 }), generateDemoLog({ seed: 1 }));
  assert.notEqual(generateDemoLog({ seed: 2 }), generateDemoLog());
  const short = lines({ seconds: 0, bossName: "Ünder Lürker", bossHp: 5, startClock: "23:59:59" });
  assert.equal(short.length, 6);
  assert.match(short[3]!, /^\[23:59:59\.299\] \[Ünder Lürker \{\d+\}:4001\|\(0\.00,0\.00,0\.00,0\.00\)\|\(5\/5\)\]/);
  assert.equal(lines({ seconds: 1 }).length, 3 + 13 + 3);
});

test("summaries go in as plain objects: metric ranking and exports", () => {
  const healing = metricValues(stored, "healing");
  assert.deepEqual(healing.rows.map((e) => e.row.name), ["Mira Quell", "Sefi Dorne"]);
  assert.equal(healing.sum, healing.rows[0]!.total + healing.rows[1]!.total);
  assert.equal(healing.rows[0]!.row, stored.rows.find((r) => r.name === "Mira Quell"), "the summary's own row");
  assert.equal(healing.rows[0]!.rate, healing.rows[0]!.row.hps);
  assert.deepEqual(metricValues(stored, "nonsense"), metricValues(stored, "threat"));
  assert.deepEqual(metricValues({} as FightSummary, "damage"), { rows: [], sum: 0 });
  // The same ranking without an object per entry: places by row and rows by place.
  const ranking = rankMetric(stored, "healing");
  assert.deepEqual([ranking.count, ranking.sum], [2, healing.sum]);
  assert.equal(ranking.entry(1), ranking.entry(1), "made once");
  assert.deepEqual(ranking.entry(1), healing.rows[1]);
  stored.rows.forEach((row, i) => {
    const place = healing.rows.findIndex((e) => e.row === row);
    assert.equal(ranking.placeOfRow(i), place < 0 ? undefined : place, row.name);
    if (place >= 0) assert.equal(ranking.rowIndex(place), i);
  });
  assert.throws(() => ranking.entry(2), RangeError);
  assert.equal(rankMetric({} as FightSummary, "damage").count, 0);

  assert.equal(
    chatSummary(stored),
    "Kezo Rezov | Vorrkh the Unbroken @ Hollow Spire 8 Player Master | 3:00 | wipe, pull 1\n" +
      "DPS: 1. Vexa Morn 18.1k  2. Tarrik Sol 17.4k  3. Oona Fel 16.0k  4. Dax Kerrin 7,587  5. Mira Quell 1,813  6. Sefi Dorne 1,463\n" +
      "HPS: 1. Mira Quell 11.7k  2. Sefi Dorne 10.6k\n" +
      "Deaths: Oona Fel",
  );
  assert.match(chatSummary(stored, 1), /^DPS: 1\. Vexa Morn 18\.1k$/m);
  const { abilities, timeline, source, live, ...summaryOnly } = stored;
  assert.equal(fightToCsv(summaryOnly), fightToCsv(stored));
  assert.equal(fightToCsv(stored).split("\r\n").length, 1 + 6 + 1);
  assert.equal(exportFileName({ ...stored, name: "Zoë / Ω" }), "kezo-Zo_-wipe-pull1-1970-01-01-211403.csv");
  assert.throws(() => fightToCsv({ name: "x" } as FightSummary), TypeError);
});

test("summarize and toStored agree on the summary members", () => {
  const s = parseLog(generateDemoLog({ seconds: 20 }));
  const fight = s.fights[0]!;
  const midnight = new Date(2024, 0, 5).getTime();
  const summary = summarize(fight, midnight);
  const full = toStored(fight, midnight, "combat_2024-01-05.txt");
  // The stored form's own members, the later detail included, are all that differ.
  const { abilities, timeline, source, live, recaps, actorTimelines, healers, tanks, targetDamage, ...rest } = full;
  assert.deepEqual(rest, summary);
  assert.equal(summary.id, `${midnight}-${fight.start}`);
  assert.deepEqual([source, live, timeline.length, Object.keys(abilities).length], ["combat_2024-01-05.txt", false, 20, 6]);
  s.dispose();
});

test("the demo's playback: its lines with when each falls due after the fight's start", () => {
  const options = { seconds: 30, seed: 7 };
  const { lines, dueMs } = generateDemoPlayback(options);
  assert.equal(lines.join("\n") + "\n", generateDemoLog(options));
  assert.equal(dueMs.length, lines.length);
  assert.deepEqual(dueMs.slice(0, 3), [0, 0, 0]);
  assert.ok(dueMs.every((due, i) => i === 0 || due >= dueMs[i - 1]!), "in order");
  assert.equal(dueMs.at(-1), 30_800);
});
