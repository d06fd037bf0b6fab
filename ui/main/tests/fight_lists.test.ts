import { describe, test } from "node:test";
import assert from "node:assert/strict";
import type { Fight, StoredFight } from "../../analysis/types.ts";
import { withNewest } from "../fight_lists.ts";
import { BACKOFF, LiveFightCache, SLOW_READING_MS } from "../live_fight_cache.ts";
import { fight } from "./view_fixtures.ts";

const f = (id: string, name = id): StoredFight => fight({ id, name });
const ids = (list: readonly StoredFight[]) => list.map((x) => x.name);

describe("withNewest", () => {
  const cases: [name: string, list: StoredFight[], added: StoredFight[], want: string[]][] = [
    ["puts the ended fights first, newest first", [f("a")], [f("b"), f("c")], ["c", "b", "a"]],
    ["nothing added keeps the list", [f("a"), f("b")], [], ["a", "b"]],
    ["a fight ended again replaces its older entry", [f("a"), f("b")], [f("b", "b2")], ["b2", "a"]],
    ["the same fight twice in one piece: the later one", [], [f("x", "x1"), f("y"), f("x", "x2")], ["x2", "y"]],
  ];
  for (const [name, list, added, want] of cases) test(name, () => assert.deepEqual(ids(withNewest(list, added)), want));

  test("lists 30,000 fights a piece at a time in linear time", () => {
    let list: StoredFight[] = [];
    for (let piece = 0; piece < 10; piece++) {
      list = withNewest(list, Array.from({ length: 3000 }, (_, i) => f(String(piece * 3000 + i))));
    }
    assert.equal(list.length, 30_000);
    assert.equal(list[0]!.id, "29999");
    assert.equal(list.at(-1)!.id, "0");
  });
});

describe("LiveFightCache", () => {
  const handle = { id: 1 } as Fight;
  test("reads again only after new data, or once a slow reading is due", () => {
    let now = 0;
    let builds = 0;
    const clock = () => now;
    const cache = new LiveFightCache();
    const build = (cost: number) => () => {
      builds++;
      now += cost;
      return f(`r${builds}`);
    };
    assert.equal(cache.get(handle, [1], clock, build(2)).id, "r1");
    assert.equal(cache.get(handle, [1], clock, build(2)).id, "r1", "no new data: the same reading");
    assert.equal(cache.get(handle, [2], clock, build(100)).id, "r2", "new data after a quick reading: read again at once");
    now += 10;
    assert.equal(cache.get(handle, [3], clock, build(100)).id, "r2", "a slow reading is kept a while");
    assert.equal(cache.stale, true);
    assert.equal(cache.dueIn(clock), 100 * BACKOFF - 10);
    now += 100 * BACKOFF;
    assert.equal(cache.get(handle, [3], clock, build(1)).id, "r3");
    assert.equal(cache.stale, false);
    assert.equal(cache.get({ id: 2 } as Fight, [3], clock, build(SLOW_READING_MS)).id, "r4", "another fight is read at once");
    assert.equal(cache.get({ id: 2 } as Fight, [4], clock, build(1)).id, "r5", "a reading of up to 20 ms is never held back");
  });
});
