import type { StoredFight } from "../analysis/types.ts";
import type { MainWindowState } from "./state.ts";
import {
  renderEmptyView,
  renderFightView,
  renderHeader,
  renderSettingsDialog,
  renderSideList,
} from "./views/index.ts";

/** The whole content of the page's root element for one render. */
export function renderPage(state: MainWindowState, shown: StoredFight | null): string {
  return (
    renderHeader(state) +
    `<div class="layout">` +
    renderSideList(state, shown) +
    (shown ? renderFightView(state, shown) : renderEmptyView(state)) +
    `</div>` +
    renderSettingsDialog(state)
  );
}
