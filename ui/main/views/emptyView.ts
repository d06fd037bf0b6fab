/** What the empty view draws. */
export interface EmptyViewProps {
  inShell: boolean;
}

/** The main area while no fight is shown: what the program does and how to get numbers in. */
export function renderEmptyView(props: EmptyViewProps): string {
  const open = props.inShell ? `<button data-act="open">Open a log file…</button>` : "";
  return (
    `<main class="main"><div class="empty">` +
    `<img class="empty-logo" src="icon.svg" width="96" height="96" alt="">` +
    `<h1>Waiting for combat</h1>` +
    `<p>Kezo Rezov follows the game's combat log folder and breaks every pull into a fight you can study.</p>` +
    `<ol class="steps">` +
    `<li>In game, open <b>Preferences → Combat Logging</b> and turn logging on.</li>` +
    `<li>Keep Kezo Rezov open. Hit something. Numbers appear here live.</li>` +
    `<li>Want to see it first? Run a <b>demo fight</b> with synthetic data.</li>` +
    `</ol>` +
    `<div class="empty-actions"><button class="primary" data-act="demo">▶ Play demo fight</button>${open}</div>` +
    `</div></main>`
  );
}
