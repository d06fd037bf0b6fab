/**
 * What the desktop shell injects into every page before the page's own scripts run.
 *
 * The shell defines `window.__KEZO_SHELL__` (frozen) in each web view. Its presence is the
 * only sign that a page runs inside the desktop program; in a plain browser it is absent.
 *
 * Command calls travel as `fetch(endpoint + encodeURIComponent(cmd), { method: "POST", body })`
 * with the JSON arguments as the body: the "ipc:" scheme is answered by the shell itself,
 * which is far faster for large results than a script-message channel. A 200 reply carries the
 * JSON result, any other status carries the failure text.
 */
export interface InjectedShell {
  /** Label of the window this page lives in ("main" or "overlay"). */
  readonly label: string;
  /** Base address of the command channel, e.g. "ipc://localhost/". */
  readonly endpoint: string;
  /** Receives every event the shell delivers to this page; returns an unsubscribe. */
  subscribe(sink: (event: string, payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __KEZO_SHELL__?: InjectedShell;
  }
}

export function injected(): InjectedShell | undefined {
  return typeof window === "undefined" ? undefined : window.__KEZO_SHELL__;
}
