import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { ready } from "../../analysis/index.ts";
import type { TimelinePoint } from "../../analysis/types.ts";
import { minMaxPoints } from "../chart_points.ts";
import { timelineSvg } from "../chart.ts";

await ready();

describe("minMaxPoints", () => {
  test("a series that fits is kept whole", () => {
    assert.deepEqual(minMaxPoints([3, 1, 2], 2), [
      { index: 0, value: 3 },
      { index: 1, value: 1 },
      { index: 2, value: 2 },
    ]);
  });

  test("each bucket keeps its lowest and highest value in order, and the ends stay", () => {
    // Two buckets of five: [5, 1, 9, 4, 6] and [2, 8, 0, 7, 3].
    const out = minMaxPoints([5, 1, 9, 4, 6, 2, 8, 0, 7, 3], 2);
    assert.deepEqual(out, [
      { index: 0, value: 5 },
      { index: 1, value: 1 },
      { index: 2, value: 9 },
      { index: 6, value: 8 },
      { index: 7, value: 0 },
      { index: 9, value: 3 },
    ]);
  });

  test("a single spike in a long series survives, and at most two points a bucket remain", () => {
    const n = 800_000;
    const values = Array.from({ length: n }, (_, i) => (i === 123_457 ? 1e9 : (i * 7919) % 1000));
    const out = minMaxPoints(values, 864);
    assert.ok(out.length <= 2 * 864 + 2, `${out.length} points`);
    assert.ok(out.some((p) => p.index === 123_457 && p.value === 1e9));
    assert.equal(out[0]!.index, 0);
    assert.equal(out.at(-1)!.index, n - 1);
    for (let i = 1; i < out.length; i++) assert.ok(out[i]!.index > out[i - 1]!.index, "in index order");
    const max = Math.max(...out.map((p) => p.value));
    const min = Math.min(...out.map((p) => p.value));
    assert.equal(max, 1e9);
    assert.equal(min, 0);
  });
});

describe("timelineSvg of a fight of days", () => {
  const seconds = 800_000;
  const timeline: TimelinePoint[] = Array.from({ length: seconds }, (_, s) => ({
    damage: s === 400_000 ? 5_000_000 : 1000 + (s % 97),
    healing: 0,
    taken: 10,
    groupDamage: 0,
  }));
  const svg = timelineSvg(timeline, [], 900, 210);

  test("draws a few points per pixel, not a point per second", () => {
    const line = /<path class="ln dmg" d="([^"]+)"/.exec(svg)![1]!;
    const points = line.split(/[ML]/).filter((p) => p !== "");
    assert.ok(points.length <= 2 * 864 + 2, `${points.length} points`);
    assert.ok(svg.length < 200_000, `${svg.length} characters`);
  });

  test("keeps the peak: it is drawn at the top of the scale, as with every second drawn", () => {
    const line = /<path class="ln dmg" d="([^"]+)"/.exec(svg)![1]!;
    const ys = line.split(/[ML]/).filter((p) => p !== "").map((p) => Number(p.split(",")[1]));
    // The scale is the largest smoothed value with 10 % headroom, so the peak lies at 1/1.1.
    const span = 210 - 36;
    assert.equal(Math.min(...ys), Number((210 - 18 - span / 1.1).toFixed(1)));
  });

  test("labels about a dozen time lines", () => {
    const ticks = [...svg.matchAll(/<text class="axis" x="[^"]+" y="206">([^<]*)<\/text>/g)];
    assert.ok(ticks.length > 3 && ticks.length <= 15, `${ticks.length} ticks`);
  });
});
