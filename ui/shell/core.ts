import { channel, injected } from "./channel.ts";

/** True only inside the desktop program, where the shell's channel exists. */
export function inShell(): boolean {
  return injected() !== undefined && channel() !== undefined;
}

/**
 * Calls a host command ("read_from", …) or a facility operation ("plugin:<facility>|<op>").
 * Resolves with the JSON result; rejects with the failure text as a plain string.
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const ch = channel();
  if (!ch) {
    return Promise.reject("not running inside the desktop shell");
  }
  let reply;
  try {
    reply = await ch.postMessage(JSON.stringify({ cmd, args }));
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
  if (reply.ok) {
    return reply.value as T;
  }
  return Promise.reject(reply.error);
}
