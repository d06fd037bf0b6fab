// Entry of the main window's page: wires the controller to the DOM and the shell.
import { ready } from "../analysis/index.ts";
import { inShell, invoke } from "../shell/core.ts";
import { emitTo, listen } from "../shell/event.ts";
import { getAllWindows } from "../shell/window.ts";
import { getVersion } from "../shell/app.ts";
import { relaunch } from "../shell/process.ts";
import { check } from "../shell/updater.ts";
import { hostBridge } from "./host_bridge.ts";
import { servedByHost } from "../shell/served.ts";
import { createBrowserHostBridge, createBrowserServices } from "./browser_host.ts";
import {
  MainWindowController,
  type ClickTarget,
  type PageEnv,
  type PageServices,
  type ShellServices,
} from "./controller.ts";
import { createModel } from "./model.ts";
import { renderPage } from "./page.ts";
import { patchHtml } from "../shared/patch.ts";
import { measureRows } from "../shared/virtual_rows.ts";
import { pauseMotionWhileHidden } from "../shared/visibility.ts";
import { LOCK_SHORTCUT_EVENT } from "../shared/events.ts";
import { shortcutFromKey } from "./shortcut_keys.ts";

const shellServices: ShellServices = {
  getVersion,
  checkUpdate: check,
  relaunch,
  findWindow: async (label) => (await getAllWindows()).find((w) => w.label === label) ?? null,
  emitTo,
};

// The lists that draw only their rows in view, by the names the views read their windows under.
const LONG_LISTS = {
  bars: ".bar-rows",
  fights: ".fight-rows",
  deaths: "ul.deaths",
  healers: ".healer-rows",
  tanks: ".tank-rows",
};

function rootElement(): HTMLElement {
  return document.getElementById("app") ?? document.body;
}

const env: PageEnv = {
  now: () => Date.now(),
  monotonicNow: () => performance.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  requestFrame: (fn) => requestAnimationFrame(fn),
  search: location.search,
  paint(markup) {
    const root = rootElement();
    const main = root.querySelector<HTMLElement>(".main");
    const list = root.querySelector<HTMLElement>(".fight-list");
    const mainTop = main?.scrollTop ?? 0;
    const listTop = list?.scrollTop ?? 0;
    // Nodes that stay are reused, so an open settings dialog keeps what the user typed, and a
    // click survives a render between press and release.
    patchHtml(root, markup);
    const timeline = root.querySelector<HTMLElement>(".timeline");
    const width = timeline ? timeline.clientWidth : null;
    const newMain = root.querySelector<HTMLElement>(".main");
    const newList = root.querySelector<HTMLElement>(".fight-list");
    if (newMain) newMain.scrollTop = mainTop;
    if (newList) newList.scrollTop = listTop;
    return width;
  },
  measureRows: () => measureRows(rootElement(), LONG_LISTS),
};

function field(id: string): string {
  const el = document.getElementById(id) as HTMLInputElement | HTMLSelectElement | null;
  return el ? el.value : "";
}

function copyWithCommand(text: string): boolean {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  try {
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

const services: PageServices = {
  confirm: (text) => window.confirm(text),
  writeClipboard: async (text) => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      // Some web views refuse the async clipboard; the older copy command still works in a click.
      if (!copyWithCommand(text)) throw error;
    }
  },
  download(fileName, text, type) {
    const url = URL.createObjectURL(new Blob([text], { type }));
    const a = document.createElement("a");
    a.href = url;
    a.download = fileName;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  },
  addToast(text) {
    const el = document.createElement("div");
    el.className = "toast";
    el.textContent = text;
    document.body.appendChild(el);
    return { fade: () => el.classList.add("out"), remove: () => el.remove() };
  },
  readSettingsForm: () => ({
    logDir: field("logdir"),
    overlayMetric: field("ovmetric"),
    overlayOpacity: field("ovopacity"),
    minFightSeconds: field("minfight"),
    ...(document.getElementById("lockkey") ? { lockShortcut: field("lockkey") } : {}),
  }),
  lockShortcut: (shortcut) =>
    invoke<{ shortcut: string; active: boolean }>("lock_shortcut", shortcut === undefined ? {} : { shortcut }),
  setFolderField(path) {
    const el = document.getElementById("logdir") as HTMLInputElement | null;
    if (el) el.value = path;
  },
};

const DISPATCH = ["data-fight", "data-view", "data-metric", "data-actor", "data-death", "data-act"] as const;

function clickTarget(start: EventTarget | null): ClickTarget | null {
  let el = start instanceof Element ? start : null;
  while (el) {
    for (const attr of DISPATCH) {
      const value = el.getAttribute(attr);
      if (value !== null) {
        const key = attr.slice(5) as keyof ClickTarget;
        return { [key]: value };
      }
    }
    el = el.parentElement;
  }
  return null;
}

async function boot(): Promise<void> {
  pauseMotionWhileHidden(document);
  await ready();
  // The transport is chosen once: the shell's channel, the program's server, or none (preview).
  const served = !inShell() && servedByHost();
  const model = createModel();
  model.inBrowser = served;
  const controller = new MainWindowController({
    model,
    host: served ? createBrowserHostBridge() : hostBridge,
    shell: inShell() ? shellServices : served ? createBrowserServices() : null,
    env,
    services,
    renderPage,
  });
  rootElement().addEventListener("click", (event) => {
    const target = clickTarget(event.target);
    if (!target) return;
    const fromChart = event.target instanceof Element && event.target.closest(".timeline") !== null;
    void controller.click(target).then(() => {
      // A death picked on the chart opens its recap further down: bring it into view once drawn.
      if (target.death !== undefined && fromChart) {
        requestAnimationFrame(() =>
          requestAnimationFrame(() => rootElement().querySelector(".recap")?.scrollIntoView({ block: "nearest" })),
        );
      }
    });
  });
  // The values under the pointer: the chart is drawn in its own pixel width, so the pointer's
  // place across the element scales to it.
  rootElement().addEventListener("pointermove", (event) => {
    const svg = event.target instanceof Element ? event.target.closest("svg.timeline-svg") : null;
    if (!svg) {
      controller.pointTimeline(null);
      return;
    }
    const box = svg.getBoundingClientRect();
    const width = (svg as SVGSVGElement).viewBox.baseVal.width;
    controller.pointTimeline(box.width > 0 ? ((event.clientX - box.left) / box.width) * width : null);
  });
  rootElement().addEventListener("pointerleave", () => controller.pointTimeline(null));
  document.addEventListener("keydown", (event) => {
    // The shortcut field takes the combination pressed in it rather than typed text.
    if (event.target instanceof HTMLInputElement && event.target.id === "lockkey") {
      const combination = shortcutFromKey(event);
      if (combination !== null) {
        event.preventDefault();
        event.target.value = combination;
        return;
      }
    }
    controller.key(event.key);
  });
  window.addEventListener("resize", () => controller.scheduleRender());
  // Scroll events do not bubble; long lists draw the rows that scroll into view.
  document.addEventListener("scroll", () => controller.scrolled(), { capture: true, passive: true });
  if (inShell()) {
    try {
      await listen(LOCK_SHORTCUT_EVENT, () => void controller.toggleOverlayLock());
    } catch {
      // Without the event the lock still works from its button.
    }
    await controller.restoreOverlay();
    void controller.loadLockShortcut();
  }
  await controller.boot();
}

void boot();
