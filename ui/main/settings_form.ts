import type { MetricId, Settings } from "../analysis/types.ts";

/** The settings dialog's fields as typed. */
export interface SettingsForm {
  logDir: string;
  overlayMetric: string;
  overlayOpacity: string;
  minFightSeconds: string;
  /** The lock shortcut field, where the dialog shows one. */
  lockShortcut?: string;
}

/**
 * The settings after the dialog's Save: the folder trimmed (empty means the default folder), an
 * empty or non-numeric minimum as 0. `folderChanged` says whether following must restart.
 */
export function settingsFromForm(form: SettingsForm, current: Settings): { settings: Settings; folderChanged: boolean } {
  const folder = form.logDir.trim();
  const folderChanged = folder !== (current.logDir ?? "");
  const settings = { ...current };
  if (folder === "") delete settings.logDir;
  else settings.logDir = folder;
  settings.overlayMetric = form.overlayMetric as MetricId;
  settings.overlayOpacity = Number(form.overlayOpacity);
  const minimum = form.minFightSeconds.trim() === "" ? NaN : Number(form.minFightSeconds);
  settings.minFightSeconds = Number.isFinite(minimum) ? minimum : 0;
  return { settings, folderChanged };
}
