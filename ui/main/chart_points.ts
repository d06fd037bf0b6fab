// A fight of days has hundreds of thousands of seconds; a chart is a few hundred pixels wide.
// Drawing every second would write megabytes of path data that land on the same pixels, so
// long series are thinned for drawing only: each pixel's bucket keeps its lowest and its highest
// value, in the order they came, and the first and last points stay. Peaks and dips look the
// same as with every point drawn.

/** A point kept for drawing: its place in the series and its value. */
export interface ChartPoint {
  index: number;
  value: number;
}

/**
 * At most 2 × buckets points of `values` (and its first and last): per bucket of consecutive indexes
 * its minimum and maximum, in index order. A series that already fits is kept whole.
 */
export function minMaxPoints(values: readonly number[], buckets: number): ChartPoint[] {
  const n = values.length;
  const count = Math.max(1, Math.floor(buckets));
  if (n <= 2 * count) return values.map((value, index) => ({ index, value }));
  const out: ChartPoint[] = [];
  for (let b = 0; b < count; b++) {
    const from = Math.floor((b * n) / count);
    const to = Math.floor(((b + 1) * n) / count);
    let lo = from;
    let hi = from;
    for (let i = from + 1; i < to; i++) {
      if (values[i]! < values[lo]!) lo = i;
      if (values[i]! > values[hi]!) hi = i;
    }
    // The first point of the series stays where it is, so the line starts at its first value.
    if (b === 0 && lo !== 0 && hi !== 0) {
      out.push({ index: 0, value: values[0]! });
    }
    const [a, z] = lo <= hi ? [lo, hi] : [hi, lo];
    out.push({ index: a, value: values[a]! });
    if (z !== a) out.push({ index: z, value: values[z]! });
  }
  const last = n - 1;
  if (out[out.length - 1]!.index !== last) out.push({ index: last, value: values[last]! });
  return out;
}
