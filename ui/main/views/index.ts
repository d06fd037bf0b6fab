export { renderHeader, type HeaderProps } from "./header.ts";
export { renderSideList, type SideListProps } from "./sideList.ts";
export { renderFightButton } from "./fightButton.ts";
export { renderEmptyView, type EmptyViewProps } from "./emptyView.ts";
export { renderReadingView } from "./readingView.ts";
export { renderFightView, inspectedActor, tabReadings, youRow, abilityMetric, type FightViewProps } from "./fightView.ts";
export { renderKpi } from "./kpi.ts";
export { renderSettingsDialog, type SettingsDialogProps } from "./settingsDialog.ts";
