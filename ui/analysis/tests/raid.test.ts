// Raid-night detail through the WebAssembly core: kill or wipe and pulls, death recaps, every
// actor's seconds, healers, tanks and targets, and fights stored before the detail existed.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  actorDetail,
  actorTimeline,
  bestPull,
  generateDemoLog,
  isBossName,
  loadHistory,
  parseLog,
  saveToHistory,
  toShown,
  toStored,
} from "../index.ts";
import type { StorageLike } from "../storage.ts";
import type { ActorAbilities, StoredFight, TargetDamage } from "../types.ts";

const session = parseLog(generateDemoLog() + generateDemoLog({ startClock: "22:00:00" }));
const [first, second] = session.fights.map((f) => toStored(f, undefined, "demo"));
session.dispose();

test("boss names with a title, kill or wipe, and pull numbers", () => {
  assert.equal(isBossName("Nefra, Who Bars the Way"), true);
  assert.equal(isBossName("Nefras, Who Bars the Way"), false);
  // The demo's boss never dies: two wipes, pulls 1 and 2.
  assert.deepEqual(
    [first, second].map((f) => [f!.outcome, f!.pull]),
    [
      ["wipe", 1],
      ["wipe", 2],
    ],
  );
  assert.equal(bestPull([]), -1);
  assert.equal(bestPull([{ outcome: "wipe", durationMs: 5000 }, { outcome: "wipe", durationMs: 9000 }]), 1);
  assert.equal(
    bestPull([{ outcome: "kill", durationMs: 300000 }, { outcome: "wipe", durationMs: 1 }, { outcome: "kill", durationMs: 200000 }]),
    2,
  );
  assert.equal(bestPull([{ durationMs: 3 }, { outcome: "kill", durationMs: 4 }]), 1, "a fight stored without an outcome is no kill");
});

test("Oona Fel's death has its recap: the last events of the ten seconds before it", () => {
  const fight = first!;
  assert.deepEqual(
    fight.deaths.map((d) => d.name),
    ["Oona Fel"],
  );
  const recap = fight.recaps![0]!;
  assert.ok(recap.length > 0 && recap.length <= 20);
  for (const e of recap) assert.ok(e.before >= 0 && e.before <= 10000);
  const last = recap[recap.length - 1]!;
  assert.deepEqual([last.kind, last.ability, last.source, last.hp], ["damage", "Collapse Point", "Vorrkh the Unbroken", 0]);
  assert.ok(recap.some((e) => e.kind === "heal" && e.effective !== undefined));
});

test("every actor's seconds; the owner's come from the timeline points", () => {
  const fight = first!;
  const owner = fight.rows.find((r) => r.name === fight.owner)!;
  assert.equal(fight.actorTimelines![owner.key], undefined, "not stored twice");
  const mine = actorTimeline(fight, owner.key)!;
  assert.deepEqual(mine.damage, fight.timeline.map((p) => p.damage));
  const other = fight.rows.find((r) => r.name === "Mira Quell")!;
  const hers = actorTimeline(fight, other.key)!;
  assert.equal(hers.healing.length, fight.timeline.length);
  const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);
  assert.equal(sum(hers.healing), other.healing);
  assert.equal(sum(hers.damage), other.damage);
  assert.equal(actorTimeline(fight, "nobody"), undefined);
  assert.equal(actorTimeline(fight, "constructor"), undefined);
});

test("stored seconds: long runs of zeros, the dense text of earlier versions, and runs that overreach", () => {
  // A fight of 12 seconds with one other actor, whose damage series is each case's text.
  const cases: [string, number[]][] = [
    [",,,,,,,,,,5", [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0]],
    ["~a,5", [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0]],
    ["2,~3,-1", [2, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0]],
    ["~,5", [0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]],
    ["~b,5", [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5]],
    ["~c,5", Array(12).fill(0)],
    ["3,~zzzzzzzzzz,5", [3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]],
  ];
  for (const [text, damage] of cases) {
    const fight = {
      ...first!,
      timeline: Array.from({ length: 12 }, () => ({ damage: 0, healing: 0, taken: 0, groupDamage: 0 })),
      actorTimelines: { Other: { damage: text, healing: "", taken: "" } },
    };
    assert.deepEqual(actorTimeline(fight, "Other")!.damage, damage, text);
  }
});

test("a shown fight asks its session for one actor's detail, the same as the stored form holds", () => {
  const kept = parseLog(generateDemoLog() + generateDemoLog({ startClock: "22:00:00", seed: 7 }));
  for (const handle of kept.fights) {
    const stored = toStored(handle, 1_704_412_800_000, "demo");
    const shown = toShown(handle, 1_704_412_800_000, "demo");
    const { abilities, actorTimelines, targetDamage, ...rest } = stored;
    assert.deepEqual(shown, { ...rest, abilities: {} }, "only each actor's detail is left out");
    assert.ok(Object.keys(abilities).length > 1 && targetDamage !== undefined);
    for (const key of [...Object.keys(abilities), "nobody", "constructor"]) {
      const targets: TargetDamage[] | undefined = targetDamage !== undefined && Object.hasOwn(targetDamage, key) ? targetDamage[key] : undefined;
      const own: ActorAbilities | undefined = Object.hasOwn(abilities, key) ? abilities[key] : undefined;
      assert.deepEqual(actorDetail(shown, key), { abilities: own, targets }, key);
      assert.deepEqual(actorDetail(stored, key), { abilities: own, targets }, key);
      assert.deepEqual(actorTimeline(shown, key), actorTimeline(stored, key), key);
    }
  }
  // Once the session is gone a shown fight has no detail to give (its list has gone with it).
  const shown = toShown(kept.fights[0]!);
  const key = shown.rows.find((r) => r.name !== shown.owner)!.key;
  kept.dispose();
  assert.deepEqual(actorDetail(shown, key), { abilities: undefined, targets: undefined });
  assert.equal(actorTimeline(shown, key), undefined);
});

test("healers, tanks and targets", () => {
  const fight = first!;
  for (const h of fight.healers!) {
    const row = fight.rows.find((r) => r.key === h.key)!;
    assert.equal(h.effective, row.healing);
    assert.equal(h.overheal, h.raw - h.effective);
  }
  assert.deepEqual(
    fight.healers!.filter((h) => h.raw > 1000).map((h) => h.key),
    ["Mira Quell", "Sefi Dorne"],
  );
  const tank = fight.tanks!.find((t) => t.key === "Dax Kerrin")!;
  assert.ok(tank.attacks > 0);
  for (const share of [tank.miss, tank.dodge, tank.parry, tank.deflect, tank.resist, tank.shield]) {
    assert.ok(share >= 0 && share <= 1);
  }
  const targets = fight.targetDamage!["Vexa Morn"]!;
  assert.deepEqual(targets[0], { name: "Vorrkh the Unbroken", damage: fight.rows.find((r) => r.key === "Vexa Morn")!.damage, boss: true });
});

class Store implements StorageLike {
  values = new Map<string, string>();
  getItem = (k: string) => this.values.get(k) ?? null;
  setItem = (k: string, v: string) => void this.values.set(k, v);
  removeItem = (k: string) => void this.values.delete(k);
}

test("history written by the previous version loads, and keeps its entries as they were", () => {
  const store = new Store();
  const older =
    '[{"id":"1704412800000-1","name":"Nefra","isBoss":true,"owner":"Dax","startedAt":1704412800001,"durationMs":2000,' +
    '"rows":[{"key":"Dax","name":"Dax","kind":"player","damage":5,"dps":2.5,"healing":0,"hps":0,"overheal":0,' +
    '"taken":3,"dtps":1.5,"threat":0,"tps":0,"deaths":1,"critRate":0}],"deaths":[{"at":5,"name":"Dax"}],' +
    '"abilities":{},"timeline":[{"damage":5,"healing":0,"taken":0,"groupDamage":5},' +
    '{"damage":0,"healing":0,"taken":3,"groupDamage":0}],"live":false}]';
  store.setItem("kezo.history.v1", older);
  const history = loadHistory(store);
  assert.equal(history.length, 1);
  const old = history[0]!;
  assert.equal(old.recaps, undefined);
  assert.equal(old.outcome, undefined);
  // The owner's seconds are there all the same, from the timeline points.
  assert.deepEqual(actorTimeline(old, "Dax"), { damage: [5, 0], healing: [0, 0], taken: [0, 3] });
  const next = saveToHistory(history, first as StoredFight, store);
  assert.equal(next.length, 2);
  assert.equal(JSON.stringify(JSON.parse(store.values.get("kezo.history.v1")!)[1]), older.slice(1, -1));
});
