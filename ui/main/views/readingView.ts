import { escapeHtml } from "../../analysis/index.ts";

/** The main area while an opened file is read and no fight is picked. */
export function renderReadingView(name: string): string {
  return (
    `<main class="main"><div class="empty">` +
    `<h1>Reading ${escapeHtml(name)}</h1>` +
    `<p>Its fights are listed as they are found; the newest is shown once the whole file is read.</p>` +
    `</div></main>`
  );
}
