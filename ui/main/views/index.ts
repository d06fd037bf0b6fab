export { renderHeader } from "./header.ts";
export { renderSideList } from "./sideList.ts";
export { renderFightButton } from "./fightButton.ts";
export { renderEmptyView } from "./emptyView.ts";
export { renderFightView, inspectedActor, youRow, abilityMetric } from "./fightView.ts";
export { renderKpi } from "./kpi.ts";
export { renderSettingsDialog } from "./settingsDialog.ts";
