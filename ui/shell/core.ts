import { injected } from "./channel.ts";

/** True only inside the desktop program, where the shell's channel exists. */
export function inShell(): boolean {
  return injected() !== undefined;
}

/**
 * Calls a host command ("read_from", …) or a facility operation ("plugin:<facility>|<op>").
 * Resolves with the JSON result; rejects with the failure text as a plain string.
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = injected();
  if (!shell) {
    return Promise.reject("not running inside the desktop shell");
  }
  let response: Response;
  try {
    // text/plain keeps this a simple request: no CORS preflight round trip.
    response = await fetch(shell.endpoint + encodeURIComponent(cmd), {
      method: "POST",
      headers: { "Content-Type": "text/plain" },
      body: JSON.stringify(args),
    });
  } catch (e) {
    return Promise.reject(String(e));
  }
  const text = await response.text();
  if (!response.ok) {
    return Promise.reject(text);
  }
  return (text === "" ? null : JSON.parse(text)) as T;
}
