import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { needsRedraw, rowWindow, windowedRows, type RowViewport } from "../virtual_rows.ts";

const view = (top: number, bottom: number, stride = 10, gap = 2): RowViewport => ({ top, bottom, stride, gap });

describe("rowWindow", () => {
  const cases: [name: string, count: number, v: RowViewport, overscan: number, want: ReturnType<typeof rowWindow>][] = [
    ["a short list is drawn whole", 5, view(0, 500), 3, { first: 0, end: 5, before: 0, after: 0 }],
    ["the top of a long list, the rest a spacer", 1000, view(0, 100), 3, { first: 0, end: 13, before: 0, after: 9868 }],
    ["the middle, with spacers on both sides", 1000, view(5000, 5100), 3, { first: 497, end: 513, before: 4968, after: 4868 }],
    ["scrolled to the end", 1000, view(9900, 10_000), 3, { first: 987, end: 1000, before: 9868, after: 0 }],
    ["a list below the view draws its first row and keeps its height", 1000, view(-2000, -1000), 3, { first: 0, end: 1, before: 0, after: 9988 }],
    ["a list above the view draws its last row", 100, view(5000, 6000), 3, { first: 99, end: 100, before: 988, after: 0 }],
    ["nothing to draw", 0, view(0, 100), 3, { first: 0, end: 0, before: 0, after: 0 }],
    ["unmeasured rows: all of them", 7, view(0, 100, 0), 3, { first: 0, end: 7, before: 0, after: 0 }],
  ];
  for (const [name, count, v, overscan, want] of cases) {
    test(name, () => assert.deepEqual(rowWindow(count, v, overscan), want));
  }

  test("drawn rows and spacers always add up to the whole list's height", () => {
    for (const top of [0, 7, 333, 4999, 9990]) {
      const w = rowWindow(1000, view(top, top + 250), 15);
      const rows = w.end - w.first;
      const height = (w.before > 0 ? w.before + 2 : 0) + rows * 10 + (w.after > 0 ? w.after + 2 : 0) - 2;
      assert.equal(height, 1000 * 10 - 2, `top ${top}`);
    }
  });
});

describe("windowedRows", () => {
  test("draws the window's rows between spacers of the given element", () => {
    const out = windowedRows(10, { first: 2, end: 4, before: 18, after: 58 }, (i) => `<li>${i}</li>`, "li");
    assert.equal(
      out,
      `<li class="vpad" aria-hidden="true" style="height:18px"></li><li>2</li><li>3</li>` +
        `<li class="vpad" aria-hidden="true" style="height:58px"></li>`,
    );
  });
  test("without spacers when everything is drawn", () => {
    assert.equal(windowedRows(2, rowWindow(2, view(0, 100)), (i) => `<p>${i}</p>`), "<p>0</p><p>1</p>");
  });
});

describe("needsRedraw", () => {
  const cases: [name: string, drawn: RowViewport | undefined, now: RowViewport, want: boolean][] = [
    ["never drawn", undefined, view(0, 100), true],
    ["the same view", view(0, 100), view(0, 100), false],
    ["a short scroll stays within the margin", view(1000, 1100), view(1100, 1200), false],
    ["a scroll past the margin below", view(1000, 1100), view(1300, 1400), true],
    ["a scroll past the margin above", view(1000, 1100), view(800, 900), true],
    ["scrolling up at the top of the list", view(0, 100), view(-50, 50), false],
    ["the rows' spacing changed", view(0, 100), view(0, 100, 12), true],
  ];
  for (const [name, drawn, now, want] of cases) {
    test(name, () => assert.equal(needsRedraw(drawn, now, 15), want));
  }
});
