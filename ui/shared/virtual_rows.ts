// Long lists (a crowd of thousands of players, tens of thousands of fights, every death of a
// day-long fight) are drawn only where they can be seen: the rows in view and a margin around
// them, with empty spacers standing in for the rest so the list keeps its full height and the
// scroll bar its meaning. A render then costs the same for 20 rows as for 200,000.
//
// After each paint the page measures where each list's container can be seen (measureRows, given
// the lists by name and selector) and renders again only when the view has moved past the rows
// that are drawn (needsRedraw). Rows of one list must all have the same height.

/** Where a list can be seen, in px from its container's top, and how far apart its rows are. */
export interface RowViewport {
  top: number;
  bottom: number;
  /** From one row's top to the next one's. */
  stride: number;
  /** The container's gap between two rows, which a spacer also gets. */
  gap: number;
}

export type RowViewports = Readonly<Record<string, RowViewport>>;

/** The rows [first, end) drawn, and the heights of the spacers before and after them. */
export interface RowWindow {
  first: number;
  end: number;
  before: number;
  after: number;
}

/** Rows drawn beyond each edge of the view, so a short scroll needs no new render. */
export const OVERSCAN = 15;

/** What is assumed until a list was measured: a tall window seen from its top. */
export function assumedViewport(stride: number, gap: number): RowViewport {
  return { top: 0, bottom: 1600, stride, gap };
}

function spacer(rows: number, view: RowViewport): number {
  return rows > 0 ? Math.max(0, rows * view.stride - view.gap) : 0;
}

/** The rows of a list of `count` to draw for the view. */
export function rowWindow(count: number, view: RowViewport, overscan = OVERSCAN): RowWindow {
  const n = Math.max(0, Math.floor(count));
  if (n === 0 || !(view.stride > 0)) return { first: 0, end: n, before: 0, after: 0 };
  // At least one row is drawn, even for a list out of view, so it can always be measured again.
  const first = Math.min(n - 1, Math.max(0, Math.floor(view.top / view.stride) - overscan));
  const end = Math.min(n, Math.max(first + 1, Math.ceil(view.bottom / view.stride) + overscan));
  return { first, end, before: spacer(first, view), after: spacer(n - end, view) };
}

/**
 * The markup of a list's drawn rows between its two spacers. `tag` is the spacers' element
 * ("li" inside a list, "tr" inside a table body, else "div").
 */
export function windowedRows(count: number, win: RowWindow, row: (index: number) => string, tag = "div"): string {
  // A table's spacer is a row with one empty cell across it.
  const inside = tag === "tr" ? `<td colspan="99"></td>` : "";
  const pad = (px: number) => `<${tag} class="vpad" aria-hidden="true" style="height:${px}px">${inside}</${tag}>`;
  let out = win.before > 0 ? pad(win.before) : "";
  for (let i = win.first; i < win.end && i < count; i++) out += row(i);
  if (win.after > 0) out += pad(win.after);
  return out;
}

/**
 * True when the rows drawn for `drawn` do not cover what `now` shows (or the rows' spacing
 * changed), so the list must be drawn again.
 */
export function needsRedraw(drawn: RowViewport | undefined, now: RowViewport, overscan = OVERSCAN): boolean {
  if (!drawn) return true;
  if (Math.abs(drawn.stride - now.stride) > 0.5 || Math.abs(drawn.gap - now.gap) > 0.5) return true;
  const stride = now.stride;
  if (!(stride > 0)) return false;
  const drawnFirst = Math.floor(drawn.top / stride) - overscan;
  const drawnEnd = Math.ceil(drawn.bottom / stride) + overscan;
  const first = Math.floor(now.top / stride);
  const end = Math.ceil(now.bottom / stride);
  return (first < drawnFirst && drawnFirst > 0) || end > drawnEnd;
}

/** True when any list of `now` must be drawn again (see needsRedraw). */
export function anyNeedsRedraw(drawn: RowViewports, now: RowViewports): boolean {
  return Object.keys(now).some((name) => needsRedraw(drawn[name], now[name]!));
}

/** The nearest ancestor that scrolls, else null (the window). */
function scrollParent(el: Element): Element | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === "auto" || overflow === "scroll") return p;
  }
  return null;
}

/**
 * Where each list's container (by name, the first element under root that matches its selector)
 * can be seen now, from the laid-out page. A list with no row drawn, or a page not laid out (a
 * hidden window), is left out, so it keeps the window it was last drawn with.
 */
export function measureRows(root: ParentNode, lists: Readonly<Record<string, string>>): Record<string, RowViewport> {
  const out: Record<string, RowViewport> = {};
  if (!(window.innerHeight > 0)) return out;
  for (const [name, selector] of Object.entries(lists)) {
    const el = root.querySelector<HTMLElement>(selector);
    if (!el) continue;
    const rows = Array.from(el.children).filter((c) => !c.classList.contains("vpad"));
    if (rows.length === 0) continue;
    const a = rows[0]!.getBoundingClientRect();
    const b = rows[1]?.getBoundingClientRect();
    const stride = b ? b.top - a.top : a.height;
    if (!(stride > 0)) continue;
    const gap = b ? Math.max(0, b.top - a.bottom) : 0;
    const box = el.getBoundingClientRect();
    const clip = scrollParent(el)?.getBoundingClientRect() ?? { top: 0, bottom: window.innerHeight };
    const top = Math.max(clip.top, 0) - box.top;
    const bottom = Math.min(clip.bottom, window.innerHeight) - box.top;
    out[name] = { top: Math.round(top), bottom: Math.round(bottom), stride: Math.round(stride * 100) / 100, gap: Math.round(gap * 100) / 100 };
  }
  return out;
}
