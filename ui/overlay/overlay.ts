// Entry of the overlay page: shows what the main window sends; in a plain browser, a demo preview.
import { generateDemoLog, parseLog, ready, toStored } from "../analysis/index.ts";
import { inShell } from "../shell/core.ts";
import { servedByHost } from "../shell/served.ts";
import { listen } from "../shell/event.ts";
import { getCurrentWindow } from "../shell/window.ts";
import { loadOverlayMemory, loadOverlayView, saveOverlayView } from "../analysis/storage.ts";
import { renderOverlay } from "./render.ts";
import { pauseMotionWhileHidden } from "../shared/visibility.ts";
import { LOCK_EVENT, REZOV_EVENT, type RezovPayload } from "../shared/events.ts";
import { DEFAULT_OPACITY, applyRezov, createOverlayState, cycleMetric, restoreView } from "./state.ts";

const PREVIEW_SECONDS = 140;

const state = createOverlayState();

function root(): HTMLElement {
  return document.getElementById("app") ?? document.body;
}

function render(): void {
  renderOverlay(root(), state);
}

function startPreview(): void {
  const session = parseLog(generateDemoLog({ seconds: PREVIEW_SECONDS }));
  const first = session.fights[0];
  if (first) {
    const fight = { ...toStored(first), live: true };
    applyRezov(state, { fight, metric: "damage", opacity: DEFAULT_OPACITY });
  }
  session.dispose();
  const frame = root();
  frame.style.width = "300px";
  frame.style.height = "240px";
  render();
}

function rememberView(): void {
  saveOverlayView({ metric: state.shownMetric, settingMetric: state.lastPayloadMetric });
}

function applyLock(locked: boolean): void {
  state.locked = locked;
  void getCurrentWindow()
    .setIgnoreCursorEvents(locked)
    .catch(() => undefined);
}

async function listenToMainWindow(): Promise<void> {
  await listen<RezovPayload>(REZOV_EVENT, (e) => {
    const before = state.shownMetric;
    applyRezov(state, e.payload);
    if (state.shownMetric !== before) rememberView();
    render();
  });
  await listen<boolean>(LOCK_EVENT, (e) => {
    applyLock(e.payload === true);
    render();
  });
}

/**
 * The overlay comes back as it was left: the metric picked on it, and locked when it was
 * locked (the main window remembers the lock and may start before this page listens).
 */
function restore(): void {
  const view = loadOverlayView();
  if (view) restoreView(state, view);
  if (loadOverlayMemory().locked) applyLock(true);
}

async function boot(): Promise<void> {
  pauseMotionWhileHidden(document);
  await ready();
  render();
  root().addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest(".ov-metric") : null;
    if (!target || state.locked) return;
    cycleMetric(state);
    if (inShell()) rememberView();
    render();
  });
  if (inShell()) {
    restore();
    render();
    await listenToMainWindow();
  } else if (servedByHost()) {
    await listenToMainWindow();
  } else if (new URLSearchParams(location.search).has("demo")) {
    startPreview();
  }
}

void boot();
