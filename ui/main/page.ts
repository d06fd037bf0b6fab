import type { StoredFight } from "../analysis/types.ts";
import type { MainModel } from "./model.ts";
import type { RowViewports } from "../shared/virtual_rows.ts";
import {
  renderEmptyView,
  renderFightView,
  renderHeader,
  renderReadingView,
  renderSettingsDialog,
  renderSideList,
} from "./views/index.ts";

/** Everything one render of the page draws: the model and what the controller adds to it. */
export interface PageProps extends Readonly<MainModel> {
  inShell: boolean;
  lastBarsKey: string;
  timelineWidth: number;
  /** Where each long list was seen at the last paint (see shared/virtual_rows.ts). */
  rowViews?: RowViewports;
}

/** The whole content of the page's root element for one render. */
export function renderPage(props: PageProps, shown: StoredFight | null): string {
  return (
    renderHeader(props) +
    `<div class="layout">` +
    renderSideList(props, shown) +
    (shown
      ? renderFightView(props, shown)
      : props.reading !== null
        ? renderReadingView(props.reading)
        : renderEmptyView(props)) +
    `</div>` +
    renderSettingsDialog(props)
  );
}
