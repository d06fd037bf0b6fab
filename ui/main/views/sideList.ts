import type { StoredFight } from "../../analysis/types.ts";
import type { MainModel } from "../model.ts";
import { assumedViewport, rowWindow, windowedRows, type RowViewports } from "../../shared/virtual_rows.ts";
import { renderFightButton } from "./fightButton.ts";
import { renderGroupToggle, renderPullGroups } from "./pullList.ts";

/** What the side column draws. */
export type SideListProps = Pick<MainModel, "view" | "history" | "sessionFights" | "live"> &
  Partial<Pick<MainModel, "groupPulls">> & {
    /** Where the fight list was seen at the last paint; only its entries in view are drawn. */
    rowViews?: RowViewports;
  };

// Spacing of the fight list's entries until the page has measured them.
const FIGHT_STRIDE = 58;

function viewSwitch(state: SideListProps): string {
  const on = (view: string) => (state.view === view ? ` class="on"` : "");
  return (
    `<div class="switch">` +
    `<button data-view="session"${on("session")}>This session</button>` +
    `<button data-view="history"${on("history")}>History <b>${state.history.length}</b></button>` +
    `</div>`
  );
}

/** The side column: the session/history switch, the fight list and, for history, its clear button. */
export function renderSideList(state: SideListProps, shown: StoredFight | null): string {
  const view = state.view;
  const picked = (fight: StoredFight) => shown !== null && !shown.live && shown.id === fight.id;
  let entries = "";
  const base = view === "session" ? state.sessionFights : state.history;
  const open = view === "session" ? state.live : null;
  const grouped = state.groupPulls === true;
  if (grouped) {
    const active = (fight: StoredFight) => (fight.live ? shown !== null && shown.id === fight.id : picked(fight));
    entries = renderPullGroups(open ? [open, ...base] : base, active, view);
  } else {
    // Tens of thousands of fights: only the entries in view are drawn.
    const count = base.length + (open ? 1 : 0);
    const entry = (i: number) => {
      if (open && i === 0) return renderFightButton(open, shown !== null && shown.id === open.id, view);
      const fight = base[open ? i - 1 : i]!;
      return renderFightButton(fight, picked(fight), view);
    };
    const rows = rowWindow(count, state.rowViews?.["fights"] ?? assumedViewport(FIGHT_STRIDE, 6));
    if (count > 0) entries = `<div class="fight-rows">${windowedRows(count, rows, entry)}</div>`;
  }
  if (entries === "") {
    const text =
      view === "session"
        ? "Fights appear here as soon as combat starts."
        : "Finished fights from live sessions are saved here.";
    entries = `<p class="muted">${text}</p>`;
  }
  const clear =
    view === "history" && state.history.length > 0
      ? `<button class="link" data-act="clear-history">Clear history</button>`
      : "";
  const toggle = renderGroupToggle(base, open, grouped);
  return `<aside class="side">${viewSwitch(state)}${toggle}<div class="fight-list">${entries}</div>${clear}</aside>`;
}
