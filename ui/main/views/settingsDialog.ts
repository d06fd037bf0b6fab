import type { MainModel } from "../model.ts";
import { METRICS, escapeHtml } from "../../analysis/index.ts";
import { storeUsage, storeUsageText } from "../../analysis/storage.ts";

/** What the settings dialog draws. */
export type SettingsDialogProps = Pick<MainModel, "settingsOpen" | "settings" | "appVersion" | "inBrowser"> &
  Partial<Pick<MainModel, "defaultLogDir" | "lockShortcut" | "shortcutError">> & { inShell: boolean };

export const MAKER_SITE = "https://toolsbydorrat.com/";

function shortcutField(state: SettingsDialogProps): string {
  const lock = state.lockShortcut;
  if (!state.inShell || !lock) return "";
  let note = "Press the combination in the field; Backspace turns it off.";
  if (state.shortcutError) note = state.shortcutError;
  else if (lock.shortcut === "") note = "Off. Press a combination in the field to turn it on.";
  else if (!lock.active) note = `${lock.shortcut} is held by another program; choose another.`;
  const warn = state.shortcutError || (lock.shortcut !== "" && !lock.active) ? " warn" : "";
  return (
    `<div class="field"><label for="lockkey">Lock or unlock the overlay from the game</label>` +
    `<input type="text" id="lockkey" value="${escapeHtml(lock.shortcut)}" placeholder="Off" ` +
    `spellcheck="false" autocomplete="off">` +
    `<span class="muted small${warn}">${escapeHtml(note)}</span></div>`
  );
}

/** The settings dialog over a backdrop; nothing while it is closed. */
export function renderSettingsDialog(state: SettingsDialogProps): string {
  if (!state.settingsOpen) return "";
  const s = state.settings;
  const options = METRICS.map(
    (m) =>
      `<option value="${m.id}"${m.id === s.overlayMetric ? " selected" : ""}>${escapeHtml(m.label)}</option>`,
  ).join("");
  const browse = state.inShell && !state.inBrowser ? `<button data-act="browse">Browse…</button>` : "";
  // The host's own answer, so the hint reads as a path of this system.
  const hint = state.defaultLogDir
    ? `Default: ${state.defaultLogDir}`
    : "Default: Documents\\Star Wars - The Old Republic\\CombatLogs";
  return (
    `<div class="backdrop" data-act="close-settings"></div>` +
    `<div class="dialog" role="dialog" aria-modal="true" aria-label="Settings">` +
    `<h2>Settings</h2>` +
    `<div class="field"><label for="logdir">Combat log folder</label><div class="field-row">` +
    `<input type="text" id="logdir" value="${escapeHtml(s.logDir ?? "")}" ` +
    `placeholder="${escapeHtml(hint)}" title="${escapeHtml(hint)}" spellcheck="false">${browse}</div></div>` +
    `<div class="field"><label for="ovmetric">Overlay shows</label><select id="ovmetric">${options}</select></div>` +
    `<div class="field"><label for="ovopacity">Overlay background opacity</label>` +
    `<input type="range" id="ovopacity" min="0.2" max="1" step="0.05" value="${escapeHtml(String(s.overlayOpacity))}"></div>` +
    `<div class="field"><label for="minfight">Hide fights shorter than</label><div class="field-row">` +
    `<input type="number" id="minfight" min="0" max="120" value="${escapeHtml(String(s.minFightSeconds))}"> seconds</div></div>` +
    shortcutField(state) +
    `<p class="muted small store-usage">History: ${escapeHtml(storeUsageText(storeUsage()))}</p>` +
    `<p class="muted small">Kezo Rezov ${escapeHtml(state.appVersion)} · free, part of ` +
    `<a href="${MAKER_SITE}" target="_blank" rel="noopener noreferrer">Tools by Dorrat</a>. ` +
    `Not affiliated with or endorsed by EA, Broadsword or Lucasfilm.</p>` +
    `<div class="dialog-actions"><button class="primary" data-act="save-settings">Save</button></div>` +
    `</div>`
  );
}
