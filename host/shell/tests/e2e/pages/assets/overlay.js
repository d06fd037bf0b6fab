import * as shell from "/assets/shell.js";
import { report } from "/assets/report.js";

let clicks = 0;
document.addEventListener("click", () => { clicks += 1; report({ click: clicks }); });

async function boot() {
  const me = shell.getCurrentWindow();
  await shell.listen("kezo://lock", async (e) => {
    await me.setIgnoreCursorEvents(e.payload === true);
    report({ locked: e.payload });
  });
  await shell.listen("kezo://rezov", async (e) => {
    await shell.emitTo("main", "echo", e.payload);
  });
  await report({ phase: "ready", label: me.label });
}
boot();
