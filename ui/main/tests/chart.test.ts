import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { ready } from "../../analysis/index.ts";
import type { DeathRecord, TimelinePoint } from "../../analysis/types.ts";
import { linePath, movingAverage, timelineSvg } from "../chart.ts";

await ready();

const point = (damage = 0, healing = 0, taken = 0): TimelinePoint => ({ damage, healing, taken, groupDamage: damage });
const flat = (n: number) => Array.from({ length: n }, () => point());

/** Labels of the vertical (time) grid, in drawing order. */
function timeTicks(svg: string): string[] {
  return [...svg.matchAll(/<text class="axis" x="[^"]+" y="196">([^<]*)<\/text>/g)].map((m) => m[1]!);
}

describe("movingAverage", () => {
  test("averages what has been seen until the window is full, then the last five", () => {
    assert.deepEqual(movingAverage([5, 10, 15, 20, 25, 30, 0]), [5, 7.5, 10, 12.5, 15, 20, 18]);
  });
  test("keeps the length, also for an empty series and a custom window", () => {
    assert.deepEqual(movingAverage([]), []);
    assert.deepEqual(movingAverage([2, 4, 6], 2), [2, 3, 5]);
  });
});

describe("linePath", () => {
  test("writes M then L commands with one decimal and no separators", () => {
    assert.equal(linePath([0, 5, 10], 10, 100, 50, 10), "M10.0,40.0L50.0,25.0L90.0,10.0");
  });
  test("is empty below two values", () => {
    assert.equal(linePath([], 1, 100, 50, 10), "");
    assert.equal(linePath([3], 1, 100, 50, 10), "");
  });
  test("keeps a decimal on whole and fractional coordinates", () => {
    assert.equal(linePath([1, 1, 1, 1], 3, 100, 100, 18), "M18.0,60.7L39.3,60.7L60.7,60.7L82.0,60.7");
  });
});

describe("timelineSvg", () => {
  test("a single point gives the too-short text instead of a chart", () => {
    const out = timelineSvg([point(100)], []);
    assert.equal(
      out,
      `<div class="empty-chart">Timeline appears once the fight runs for a couple of seconds.</div>`,
    );
  });

  test("an idle fight draws flat lines on the baseline with a scale of 1.1", () => {
    const svg = timelineSvg(flat(3), [], 900, 200);
    assert.match(svg, /<path class="ln dmg" d="M18\.0,182\.0L450\.0,182\.0L882\.0,182\.0"\/>/);
    assert.match(svg, /<path class="ln taken" d="M18\.0,182\.0L450\.0,182\.0L882\.0,182\.0"\/>/);
    const labels = [...svg.matchAll(/<text class="axis" x="22" y="([^"]+)">([^<]*)<\/text>/g)].map((m) => [m[1], m[2]]);
    assert.deepEqual(labels, [
      ["137", "0/s"],
      ["96", "1/s"],
      ["55", "1/s"],
    ]);
  });

  test("the areas close the line path along the baseline", () => {
    const svg = timelineSvg(flat(2), [], 901, 210);
    assert.match(svg, /<path class="area dmg" d="M18\.0,192\.0L883\.0,192\.0L883\.0,192L18,192Z" fill="url\(#gd\)"\/>/);
    assert.match(svg, /<path class="area heal" d="[^"]+L883\.0,192L18,192Z" fill="url\(#gh\)"\/>/);
  });

  test("the scale follows the largest smoothed value of any series", () => {
    // Taken peaks at 100 for one second; smoothed over five that is 100 on the first point.
    const svg = timelineSvg([point(0, 0, 100), point(), point()], [], 900, 200);
    assert.match(svg, />55\/s</); // 110 × 0.5
    assert.match(svg, /<path class="ln taken" d="M18\.0,32\.9L/);
  });

  const ticks: [points: number, expected: string[]][] = [
    [30, []],
    [31, ["0:30"]],
    [61, ["0:30", "1:00"]],
    [240, ["0:30", "1:00", "1:30", "2:00", "2:30", "3:00", "3:30"]],
    [241, ["1:00", "2:00", "3:00", "4:00"]],
    [600, ["1:00", "2:00", "3:00", "4:00", "5:00", "6:00", "7:00", "8:00", "9:00"]],
    [601, ["2:00", "4:00", "6:00", "8:00", "10:00"]],
  ];
  for (const [n, expected] of ticks) {
    test(`${n} points: time ticks ${expected.join(" ") || "none"}`, () => {
      assert.deepEqual(timeTicks(timelineSvg(flat(n), [], 900, 200)), expected);
    });
  }

  test("a time tick sits at its second on the point grid", () => {
    const svg = timelineSvg(flat(61), [], 996, 200);
    // step = (996 − 36) / 60 = 16 px; second 30 at 18 + 480.
    assert.match(svg, /<line class="grid" x1="498" y1="18" x2="498" y2="182"\/>/);
    assert.match(svg, /<text class="axis" x="501" y="196">0:30<\/text>/);
  });

  test("labels are drawn over the curves, so a curve never hides one", () => {
    const svg = timelineSvg(flat(61), [], 996, 200);
    const firstLabel = svg.indexOf('class="axis"');
    assert.ok(firstLabel > svg.lastIndexOf('class="ln taken"'));
    assert.ok(firstLabel > svg.lastIndexOf('class="grid"'));
  });

  test("death markers stand at their time, unclamped, with an escaped tooltip", () => {
    const deaths: DeathRecord[] = [
      { at: 1000, name: "Oona <Fel>", killedBy: `Vorrkh's "Cleave" & more` },
      { at: 4500, name: "Dax" },
    ];
    const svg = timelineSvg(flat(3), deaths, 236, 200);
    // step = 100 px per second.
    assert.ok(svg.includes(
      `<g class="death"><line x1="118" y1="18" x2="118" y2="182"/><circle cx="118" cy="24" r="5"/>` +
        `<title>Oona &lt;Fel&gt; died — Vorrkh&#39;s &quot;Cleave&quot; &amp; more</title></g>`,
    ));
    assert.ok(svg.includes(`<line x1="468" y1="18" x2="468" y2="182"/>`));
    assert.ok(svg.includes(`<title>Dax died</title>`));
  });

  test("the svg carries its view box, role, label and both gradients before the grid", () => {
    const svg = timelineSvg(flat(2), [], 640, 210);
    assert.ok(svg.startsWith(`<svg class="timeline-svg" viewBox="0 0 640 210" role="img" aria-label="Per-second timeline">`));
    const order = ['id="gd"', 'id="gh"', 'class="grid"', 'class="area dmg"', 'class="area heal"', 'class="ln dmg"', 'class="ln heal"', 'class="ln taken"'];
    const at = order.map((s) => svg.indexOf(s));
    assert.ok(at.every((i) => i >= 0));
    assert.deepEqual([...at].sort((a, b) => a - b), at);
  });
});
