// Entry of the overlay page: shows what the main window sends; in a plain browser, a demo preview.
import { generateDemoLog, parseLog, ready, toStored } from "../analysis/index.ts";
import { inShell } from "../shell/core.ts";
import { listen } from "../shell/event.ts";
import { getCurrentWindow } from "../shell/window.ts";
import { renderOverlay } from "./render.ts";
import { pauseMotionWhileHidden } from "../shared/visibility.ts";
import { LOCK_EVENT, REZOV_EVENT, type RezovPayload } from "../shared/events.ts";
import { DEFAULT_OPACITY, applyRezov, createOverlayState, cycleMetric } from "./state.ts";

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

async function listenToMainWindow(): Promise<void> {
  await listen<RezovPayload>(REZOV_EVENT, (e) => {
    applyRezov(state, e.payload);
    render();
  });
  await listen<boolean>(LOCK_EVENT, (e) => {
    state.locked = e.payload === true;
    void getCurrentWindow()
      .setIgnoreCursorEvents(state.locked)
      .catch(() => undefined);
    render();
  });
}

async function boot(): Promise<void> {
  pauseMotionWhileHidden(document);
  await ready();
  render();
  root().addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest(".ov-metric") : null;
    if (!target || state.locked) return;
    cycleMetric(state);
    render();
  });
  if (inShell()) {
    await listenToMainWindow();
  } else if (new URLSearchParams(location.search).has("demo")) {
    startPreview();
  }
}

void boot();
