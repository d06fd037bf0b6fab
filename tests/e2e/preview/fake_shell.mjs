// A stand-in for the desktop shell in a plain browser: the injected object and the channel the
// shell gives each page, answering what the main window asks at start (no logs to follow) and
// on Open (the dialog picks the given file, read_from hands it over in pieces of 4 MiB, as the
// host does). Lets the built pages open a log of any size without the desktop program.
import { closeSync, openSync, readSync, statSync } from "node:fs";
import { basename } from "node:path";

const PIECE = 4 << 20;

function readPiece(file, offset) {
  const size = statSync(file).size;
  const fd = openSync(file, "r");
  try {
    const buffer = Buffer.alloc(Math.max(0, Math.min(PIECE, size - offset)));
    const n = readSync(fd, buffer, 0, buffer.length, offset);
    return { text: buffer.subarray(0, n).toString("utf8"), offset: offset + n, size };
  } finally {
    closeSync(fd);
  }
}

function injected(picked) {
  window.__KEZO_SHELL__ = Object.freeze({ label: "main", subscribe: () => () => {} });
  const answers = {
    default_log_dir: "/logs",
    list_logs: [],
    "plugin:app|version": "test",
    "plugin:updater|check": null,
    "plugin:window|get_all_windows": ["main"],
    "plugin:dialog|open": picked,
    lock_shortcut: { shortcut: "", active: false },
  };
  window.webkit = {
    messageHandlers: {
      kezo: {
        async postMessage(message) {
          const { cmd, args } = JSON.parse(message);
          if (cmd === "read_from") return { ok: true, value: await window.__kezoReadLog(args.offset) };
          return { ok: true, value: Object.hasOwn(answers, cmd) ? answers[cmd] : null };
        },
      },
    },
  };
}

/**
 * Makes the page (before it loads) run as if in the desktop program, with `file` as what the
 * Open dialog picks; the page sees it under its own name in the folder "/logs".
 */
export async function fakeShell(page, file) {
  await page.exposeFunction("__kezoReadLog", (offset) => readPiece(file, offset));
  await page.addInitScript(injected, `/logs/${basename(file)}`);
}

/** Clicks Open and resolves once the status names the fights and the next frame is painted. */
export const OPEN_AND_WAIT = (timeoutMs) =>
  new Promise((done) => {
    const status = () => document.querySelector(".status-text")?.textContent ?? "";
    const t0 = performance.now();
    let finished = false;
    const check = () => {
      if (finished) return;
      if (!/ · \d+ fights$/.test(status())) {
        if (performance.now() - t0 > timeoutMs) {
          finished = true;
          done({ timedOut: true, status: status() });
        }
        return;
      }
      finished = true;
      observer.disconnect();
      clearInterval(poll);
      requestAnimationFrame(() => requestAnimationFrame(() => done({ ms: performance.now() - t0, status: status() })));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.getElementById("app"), { subtree: true, childList: true, characterData: true });
    const poll = setInterval(check, 1000);
    document.querySelector('[data-act="open"]').click();
  });
