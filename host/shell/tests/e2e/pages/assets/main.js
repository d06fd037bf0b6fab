import * as shell from "/assets/shell.js";
import { report } from "/assets/report.js";

const EXPECTED_PAYLOAD = {
  text: "quote \" backslash \\ line\u2028sep \u2029 é ü 漢字 😀 </script>",
  n: [1, 2.5, -3e-7, null, true],
  nested: { empty: {}, list: [] },
};

async function rejection(cmd, args) {
  try {
    await shell.invoke(cmd, args ?? {});
    return "resolved";
  } catch (e) {
    return typeof e === "string" ? e : "not a string: " + String(e);
  }
}

// A frame inside the page, blank and of the same origin, posts on a channel of its own.
async function frameCall() {
  const frame = document.createElement("iframe");
  document.body.appendChild(frame);
  try {
    const ch = frame.contentWindow.webkit?.messageHandlers?.kezo;
    if (!ch) return "no channel in the frame";
    const reply = await ch.postMessage(JSON.stringify({ cmd: "plugin:app|version", args: {} }));
    return reply.ok ? "answered: " + JSON.stringify(reply.value) : reply.error;
  } catch (e) {
    return "rejected: " + String(e);
  } finally {
    frame.remove();
  }
}

// 400,000 levels of arguments: refused before anything copies them.
async function deepCall() {
  const deep = "[".repeat(400000) + "]".repeat(400000);
  const message = '{"cmd":"read_from","args":{"path":' + deep + "}}";
  const reply = await window.webkit.messageHandlers.kezo.postMessage(message);
  return reply.ok ? "answered" : reply.error;
}

let clicks = 0;
document.addEventListener("click", () => { clicks += 1; report({ click: clicks }); });

async function bench(path) {
  const t0 = performance.now();
  for (let i = 0; i < 1000; i++) await shell.invoke("plugin:app|version");
  const roundTrip = performance.now() - t0;
  const reads = [];
  let size = 0;
  for (let i = 0; i < 10; i++) {
    const t = performance.now();
    const chunk = await shell.invoke("read_from", { path, offset: 0 });
    reads.push(performance.now() - t);
    size = chunk.text.length;
  }
  reads.sort((a, b) => a - b);
  return { roundTrip1000Ms: roundTrip, read4MiBMs: reads, textLength: size };
}

const commands = {
  async bench({ path }) { return bench(path); },
  async showOverlay() {
    const ov = (await shell.getAllWindows()).find((w) => w.label === "overlay");
    if (!ov) return { overlay: false };
    const before = await ov.isVisible();
    await ov.show();
    return { before, after: await ov.isVisible() };
  },
  async hideOverlay() {
    const ov = (await shell.getAllWindows()).find((w) => w.label === "overlay");
    if (!ov) return { overlay: false };
    await ov.hide();
    return { after: await ov.isVisible() };
  },
  async windows() { return { labels: (await shell.getAllWindows()).map((w) => w.label) }; },
  async lock({ value }) { await shell.emitTo("overlay", "kezo://lock", value); return { sent: value }; },
  async sendEvent() {
    const echoed = new Promise((resolve) => {
      shell.listen("echo", (e) => resolve(e.payload)).then((un) => { unlistenEcho = un; });
    });
    await new Promise((r) => setTimeout(r, 100));
    await shell.emitTo("overlay", "kezo://rezov", EXPECTED_PAYLOAD);
    const got = await echoed;
    unlistenEcho();
    return { echoEqual: JSON.stringify(got) === JSON.stringify(EXPECTED_PAYLOAD) };
  },
  async openDialog({ options }) { return { path: await shell.open(options) }; },
  async saveDialog({ options }) { return { path: await shell.save(options) }; },
  async confirmBox() { return { answer: window.confirm("Clear the history?") }; },
  async store({ token }) { localStorage.setItem("kezo.e2e", token); return { stored: token }; },
  async relaunch() { await new Promise((r) => setTimeout(r, 500)); shell.relaunch(); return { relaunching: true }; },
};
let unlistenEcho = () => {};

async function boot() {
  let wasm;
  try {
    await WebAssembly.instantiate(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    wasm = true;
  } catch (e) {
    wasm = String(e);
  }
  const ready = {
    phase: "ready",
    inShell: shell.inShell(),
    label: shell.getCurrentWindow().label,
    inlineRan: window.__inlineRan === true,
    wasm,
    version: await shell.getVersion(),
    name: await shell.getName(),
    identifier: await shell.getIdentifier(),
    stored: localStorage.getItem("kezo.e2e"),
    rejections: {
      message: await rejection("plugin:dialog|message", { message: "hi" }),
      exit: await rejection("plugin:process|exit", { code: 0 }),
      unknownCommand: await rejection("no_such_command"),
      unknownFacility: await rejection("plugin:nope|x"),
      badArgs: await rejection("read_from", {}),
      // The system would read the path only up to the NUL, a file nobody named.
      nulRead: await rejection("read_from", { path: "/etc/hostname\u0000.txt", offset: 0 }),
      nulList: await rejection("list_logs", { dir: "/etc\u0000/elsewhere" }),
      nulSave: await rejection("save_text", { path: "/tmp/kezo-e2e-nul\u0000.csv", contents: "x" }),
      frame: await frameCall(),
      deep: await deepCall(),
    },
  };
  await shell.listen("test:cmd", async (e) => {
    const { op, ...args } = e.payload;
    try {
      await report({ op, ...(await commands[op](args)) });
    } catch (err) {
      await report({ op, error: String(err) });
    }
  });
  await report(ready);
}
boot();
