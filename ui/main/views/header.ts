import type { MainModel } from "../model.ts";
import { escapeHtml } from "../../analysis/index.ts";
import { LOCKED_GLYPH, UNLOCKED_GLYPH } from "./glyphs.ts";

/** What the top bar draws. */
export type HeaderProps = Pick<
  MainModel,
  "status" | "ownerName" | "live" | "overlayVisible" | "overlayLocked" | "updateOffer" | "notice" | "inBrowser"
> & {
  inShell: boolean;
};

function brand(): string {
  return (
    `<div class="brand"><img class="brand-icon" src="icon.svg" width="30" height="30" alt="">` +
    `<span class="brand-word">KEZO<b>REZOV</b></span></div>`
  );
}

function status(state: HeaderProps): string {
  const owner = state.ownerName
    ? `<span class="status-owner"> · ${escapeHtml(state.ownerName)}</span>`
    : "";
  const inFight = state.live ? " in-fight" : "";
  return (
    `<div class="status s-${state.status.kind}${inFight}"><span class="dot"></span>` +
    `<span class="status-text">${escapeHtml(state.status.text)}</span>${owner}</div>`
  );
}

function buttons(state: HeaderProps): string {
  let out = "";
  if (state.inShell) {
    out +=
      `<button data-act="live" title="Follow the newest combat log">◉ Live</button>` +
      `<button data-act="open">Open log…</button>`;
  }
  out += `<button data-act="demo">▶ Demo</button>`;
  if (state.inShell) {
    const shown = state.overlayVisible ? ` class="on"` : "";
    out += `<button data-act="overlay" title="Show the in-game overlay"${shown}>▣ Overlay</button>`;
    // A browser window cannot let clicks pass through it.
    if (state.overlayVisible && !state.inBrowser) {
      const locked = state.overlayLocked ? ` class="on"` : "";
      out +=
        `<button data-act="lock" title="Locked overlays let clicks pass through to the game"${locked}>` +
        `${state.overlayLocked ? `${LOCKED_GLYPH} Locked` : `${UNLOCKED_GLYPH} Unlocked`}</button>`;
    }
  }
  out += `<button data-act="settings" title="Settings" class="icon">⚙</button>`;
  return `<div class="actions">${out}</div>`;
}

function updateBanner(state: HeaderProps): string {
  const offer = state.updateOffer;
  if (!offer) return "";
  return (
    `<div class="banner">Kezo Rezov ${escapeHtml(offer.version)} is available. ` +
    `<button class="primary small" data-act="update">Install &amp; restart</button></div>`
  );
}

function noticeBanner(state: HeaderProps): string {
  if (!state.notice) return "";
  return (
    `<div class="banner notice" role="status">${escapeHtml(state.notice)} ` +
    `<button class="small" data-act="dismiss-notice">OK</button></div>`
  );
}

/** The top bar (brand, status, buttons) and the banners under it: a notice, an update offer. */
export function renderHeader(state: HeaderProps): string {
  return (
    `<header class="top">${brand()}${status(state)}${buttons(state)}</header>` +
    noticeBanner(state) +
    updateBanner(state)
  );
}
