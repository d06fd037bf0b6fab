// Small line icons for the few symbols that common Linux fonts lack (the copy mark and the
// padlocks); drawn in the text colour so they sit in a button like a glyph would.
const SVG_OPEN = `<svg class="glyph" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linejoin="round">`;

export const COPY_GLYPH =
  `${SVG_OPEN}<rect x="2.5" y="2.5" width="8" height="8" rx="1.5"/><rect x="5.5" y="5.5" width="8" height="8" rx="1.5"/></svg>`;

export const LOCKED_GLYPH =
  `${SVG_OPEN}<rect x="3" y="7" width="10" height="7" rx="1.5"/><path d="M5.5 7V5a2.5 2.5 0 0 1 5 0v2"/></svg>`;

export const UNLOCKED_GLYPH =
  `${SVG_OPEN}<rect x="3" y="7" width="10" height="7" rx="1.5"/><path d="M5.5 7V5a2.5 2.5 0 0 1 5 0"/></svg>`;
