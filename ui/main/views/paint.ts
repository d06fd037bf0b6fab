import { patchHtml } from "./morph.ts";

/**
 * Puts one render's markup into the page root. Nodes that stay are reused, so an open settings
 * dialog keeps what the user typed, and a click survives a render between press and release.
 */
export function paintPage(root: HTMLElement, markup: string): void {
  patchHtml(root, markup);
}
