// History and settings in local storage, against a store with a quota.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  HISTORY_KEY,
  SETTINGS_KEY,
  OVERLAY_KEY,
  OVERLAY_VIEW_KEY,
  STORE_QUOTA_CHARS,
  clearHistory,
  historyFullNotice,
  loadHistory,
  loadOverlayMemory,
  loadOverlayView,
  saveOverlayMemory,
  saveOverlayView,
  saveToHistoryReporting,
  storeUsage,
  storeUsageText,
  loadSettings,
  saveSettings,
  saveToHistory,
  upgradeStoredFight,
  type StorageLike,
} from "../storage.ts";
import type { StoredFight } from "../types.ts";

/** A store that refuses any write making the value under a key longer than quota characters. */
class FakeStore implements StorageLike {
  values = new Map<string, string>();
  writes = 0;
  constructor(readonly quota = Infinity) {}
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.writes++;
    if (value.length > this.quota) throw new DOMException("quota", "QuotaExceededError");
    this.values.set(key, value);
  }
  removeItem(key: string): void {
    this.values.delete(key);
  }
}

function fight(id: string, live = false): StoredFight {
  return {
    id,
    name: `Fight ${id}`,
    isBoss: false,
    startedAt: 0,
    durationMs: 1000,
    rows: [],
    deaths: [],
    abilities: {},
    timeline: [],
    live,
  };
}
const ids = (list: StoredFight[]) => list.map((f) => f.id);
const many = (n: number, prefix = "f") => Array.from({ length: n }, (_, i) => fight(`${prefix}${i}`));

test("saving puts the fight first, replaces its id, caps at 300 and stores it not live", () => {
  const store = new FakeStore();
  let list = saveToHistory([], fight("a"), store);
  list = saveToHistory(list, fight("b"), store);
  list = saveToHistory(list, fight("a", true), store);
  assert.deepEqual(ids(list), ["a", "b"]);
  assert.equal(list[0]!.live, false);
  assert.deepEqual(loadHistory(store), list);
  assert.equal(store.getItem(HISTORY_KEY), JSON.stringify(list));
  assert.ok(Object.keys(list[0]!).at(-1) === "live", "live stays the last member");

  const full = saveToHistory(many(300), fight("new"), store);
  assert.equal(full.length, 300);
  assert.deepEqual([full[0]!.id, full[299]!.id], ["new", "f298"]);
});

test("fights stored before they said they were undated are marked on reading, and written so", () => {
  const entry = (id: string, startedAt: number, extra = "") =>
    `{"id":"${id}","name":"Gharj","isBoss":true,"startedAt":${startedAt},"durationMs":3000,"rows":[],"deaths":[],` +
    `"abilities":{},"timeline":[],"source":"combat.txt","live":false${extra}}`;
  // As an earlier version wrote them: a log without a date in its name, then one with it.
  const undated = entry("0-76443000", 76443000);
  const dated = entry("1704412800000-76443000", 1704489243000);
  const store = new FakeStore();
  store.setItem(HISTORY_KEY, `[${undated},${dated}]`);

  const history = loadHistory(store);
  assert.deepEqual(history.map((f) => [f.startedAt, f.undated]), [[76443000, true], [1704489243000, undefined]]);
  const saved = saveToHistory(history.slice(1), history[0]!, store);
  assert.equal(store.getItem(HISTORY_KEY), `[${entry("0-76443000", 76443000, ',"undated":true')},${dated}]`);
  assert.deepEqual(loadHistory(store), saved);

  // What is already in today's form, or has no id of the summary's making, is left as it is.
  for (const fight of [history[0]!, history[1]!, { ...history[1]!, id: "0" }, { ...history[1]!, id: "a-0" }]) {
    assert.equal(upgradeStoredFight(fight), fight, fight.id);
  }
});

test("a store that refuses the write keeps the newer half, or reports a second refusal", () => {
  const one = JSON.stringify([fight("x")]).length;
  const cases: { label: string; quota: number; list: StoredFight[]; expect: number | "throws" }[] = [
    { label: "300 entries, room for 200", quota: (one + 1) * 200, list: many(299), expect: 150 },
    { label: "a single entry that does not fit", quota: one - 1, list: [], expect: 0 },
    { label: "no room even for half", quota: (one + 1) * 10, list: many(100), expect: "throws" },
  ];
  for (const c of cases) {
    const store = new FakeStore(c.quota);
    const before = JSON.stringify([fight("old")]);
    store.values.set(HISTORY_KEY, before);
    if (c.expect === "throws") {
      assert.throws(() => saveToHistory(c.list, fight("new"), store), /quota/, c.label);
      assert.equal(store.getItem(HISTORY_KEY), before, `${c.label}: stored value untouched`);
      continue;
    }
    const saved = saveToHistory(c.list, fight("new"), store);
    assert.equal(saved.length, c.expect, c.label);
    assert.equal(store.writes, 2, `${c.label}: one retry`);
    if (c.expect > 0) assert.equal(saved[0]!.id, "new", c.label);
    assert.deepEqual(loadHistory(store), saved, c.label);
  }
});

test("unreadable history reads as empty; clearing removes the key", () => {
  for (const value of [null, "", "{not json", '{"a":1}', "42", "null"]) {
    const store = new FakeStore();
    if (value !== null) store.values.set(HISTORY_KEY, value);
    assert.deepEqual(loadHistory(store), [], String(value));
  }
  const throwing: StorageLike = {
    getItem: () => {
      throw new Error("denied");
    },
    setItem: () => {},
    removeItem: () => {},
  };
  assert.deepEqual(loadHistory(throwing), []);

  const store = new FakeStore();
  saveToHistory([], fight("a"), store);
  clearHistory(store);
  assert.equal(store.getItem(HISTORY_KEY), null);
});

test("settings: defaults, stored members win, unknown members kept in order", () => {
  const defaults = { overlayMetric: "damage", overlayOpacity: 0.82, minFightSeconds: 5 };
  const cases: { stored: string | null; expect: object }[] = [
    { stored: null, expect: defaults },
    { stored: "", expect: defaults },
    { stored: "not json", expect: defaults },
    { stored: "[1,2]", expect: defaults },
    { stored: "7", expect: defaults },
    { stored: "null", expect: defaults },
    { stored: '{"overlayOpacity":0.5}', expect: { ...defaults, overlayOpacity: 0.5 } },
    {
      stored: '{"theme":"dark","logDir":"/logs","minFightSeconds":"ten"}',
      expect: { overlayMetric: "damage", overlayOpacity: 0.82, minFightSeconds: "ten", theme: "dark", logDir: "/logs" },
    },
  ];
  for (const c of cases) {
    const store = new FakeStore();
    if (c.stored !== null) store.values.set(SETTINGS_KEY, c.stored);
    const settings = loadSettings(store);
    assert.equal(JSON.stringify(settings), JSON.stringify(c.expect), String(c.stored));
  }

  // A member named __proto__ stays a member and is written back.
  const store = new FakeStore();
  store.values.set(SETTINGS_KEY, '{"__proto__":{"polluted":true}}');
  const odd = loadSettings(store);
  assert.equal((odd as { polluted?: boolean }).polluted, undefined);
  saveSettings(odd, store);
  assert.match(store.getItem(SETTINGS_KEY)!, /"__proto__":\{"polluted":true\}/);
});

test("saved settings leave an absent folder out and report a failed write", () => {
  const store = new FakeStore();
  const settings = loadSettings(store);
  saveSettings(settings, store);
  assert.equal(store.getItem(SETTINGS_KEY), '{"overlayMetric":"damage","overlayOpacity":0.82,"minFightSeconds":5}');
  saveSettings({ ...settings, logDir: undefined }, store);
  assert.doesNotMatch(store.getItem(SETTINGS_KEY)!, /logDir/);
  assert.throws(() => saveSettings(settings, new FakeStore(10)), /quota/);
});

test("a save that the full store cut tells how many fights it kept, once, and the count reads back", () => {
  // A store with room for 200 fights.
  const store = new FakeStore();
  const setItem = store.setItem.bind(store);
  store.setItem = (key, value) => {
    if (key === HISTORY_KEY && (JSON.parse(value) as unknown[]).length > 200) {
      throw new DOMException("quota", "QuotaExceededError");
    }
    setItem(key, value);
  };
  let list: StoredFight[] = [];
  const notices: string[] = [];
  for (let i = 0; i < 260; i++) {
    const save = saveToHistoryReporting(list, fight(`n${i}`), store);
    list = save.list;
    const notice = historyFullNotice(save);
    if (notice) notices.push(notice);
  }
  // 200 fit; the 201st save halves to the newest 100, which the last 59 saves grow to 159.
  assert.deepEqual(notices, ["History is full: kept the newest 100 fights"]);
  assert.equal(list.length, 159);
  assert.equal(list[0]!.id, "n259");
  assert.equal(loadHistory(store).length, 159, "what a restart reads");

  // The 300 cap is the normal rotation, not a loss to announce.
  const roomy = saveToHistoryReporting(many(300), fight("new"), new FakeStore());
  assert.equal(roomy.list.length, 300);
  assert.equal(historyFullNotice(roomy), null);

  assert.equal(historyFullNotice({ list: [fight("a")], dropped: 1 }), "History is full: kept the newest 1 fight");
  assert.equal(historyFullNotice({ list: [], dropped: 1 }), "History is full: no fight could be kept");
});

test("store usage counts the program's keys against the quota", () => {
  const store = new FakeStore();
  assert.equal(storeUsageText(storeUsage(store)), "0 fights · 0% of the store");
  saveToHistory([], fight("a"), store);
  const small = storeUsage(store);
  assert.equal(small.fights, 1);
  assert.equal(small.historyChars, store.getItem(HISTORY_KEY)!.length);
  assert.equal(storeUsageText(small), "1 fight · under 1% of the store");
  store.values.set(HISTORY_KEY, JSON.stringify([fight("a"), { ...fight("b"), name: "x".repeat(STORE_QUOTA_CHARS / 2) }]));
  assert.equal(storeUsageText(storeUsage(store)), "2 fights · 50% of the store");
});

test("overlay memory: shown and lock, and the picked metric, each under its own key", () => {
  const store = new FakeStore();
  assert.deepEqual(loadOverlayMemory(store), { shown: false, locked: false });
  assert.equal(loadOverlayView(store), null);
  saveOverlayMemory({ shown: true, locked: true }, store);
  saveOverlayView({ metric: "healing", settingMetric: "damage" }, store);
  assert.deepEqual(loadOverlayMemory(store), { shown: true, locked: true });
  assert.deepEqual(loadOverlayView(store), { metric: "healing", settingMetric: "damage" });
  assert.equal(store.getItem(OVERLAY_KEY), '{"shown":true,"locked":true}');

  for (const bad of ["nope", "[]", '{"shown":"yes","locked":1}', '{"metric":3}']) {
    store.values.set(OVERLAY_KEY, bad);
    store.values.set(OVERLAY_VIEW_KEY, bad);
    assert.deepEqual(loadOverlayMemory(store), { shown: false, locked: false }, bad);
    assert.equal(loadOverlayView(store), null, bad);
  }
  // A full store costs only the memory; nothing is thrown at the caller.
  saveOverlayMemory({ shown: true, locked: false }, new FakeStore(5));
  saveOverlayView({ metric: "taken", settingMetric: null }, new FakeStore(5));
});
