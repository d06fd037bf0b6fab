import type { MainModel } from "../model.ts";
import { METRICS, escapeHtml } from "../../analysis/index.ts";

/** What the settings dialog draws. */
export type SettingsDialogProps = Pick<MainModel, "settingsOpen" | "settings" | "appVersion"> & { inShell: boolean };

export const MAKER_SITE = "https://toolsbydorrat.com/";

/** The settings dialog over a backdrop; nothing while it is closed. */
export function renderSettingsDialog(state: SettingsDialogProps): string {
  if (!state.settingsOpen) return "";
  const s = state.settings;
  const options = METRICS.map(
    (m) =>
      `<option value="${m.id}"${m.id === s.overlayMetric ? " selected" : ""}>${escapeHtml(m.label)}</option>`,
  ).join("");
  const browse = state.inShell ? `<button data-act="browse">Browse…</button>` : "";
  return (
    `<div class="backdrop" data-act="close-settings"></div>` +
    `<div class="dialog" role="dialog" aria-modal="true" aria-label="Settings">` +
    `<h2>Settings</h2>` +
    `<div class="field"><label for="logdir">Combat log folder</label><div class="field-row">` +
    `<input type="text" id="logdir" value="${escapeHtml(s.logDir ?? "")}" ` +
    `placeholder="Default: Documents\\Star Wars - The Old Republic\\CombatLogs" spellcheck="false">${browse}</div></div>` +
    `<div class="field"><label for="ovmetric">Overlay shows</label><select id="ovmetric">${options}</select></div>` +
    `<div class="field"><label for="ovopacity">Overlay background opacity</label>` +
    `<input type="range" id="ovopacity" min="0.2" max="1" step="0.05" value="${escapeHtml(String(s.overlayOpacity))}"></div>` +
    `<div class="field"><label for="minfight">Hide fights shorter than</label><div class="field-row">` +
    `<input type="number" id="minfight" min="0" max="120" value="${escapeHtml(String(s.minFightSeconds))}"> seconds</div></div>` +
    `<p class="muted small">Kezo Rezov ${escapeHtml(state.appVersion)} · free, part of ` +
    `<a href="${MAKER_SITE}" target="_blank" rel="noopener noreferrer">Tools by Dorrat</a>. ` +
    `Not affiliated with or endorsed by EA, Broadsword or Lucasfilm.</p>` +
    `<div class="dialog-actions"><button class="primary" data-act="save-settings">Save</button></div>` +
    `</div>`
  );
}
