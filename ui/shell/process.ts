import { invoke } from "./core.ts";

/**
 * Starts the program again with its own arguments and ends this instance. The promise
 * normally never settles: the page goes away with the process.
 */
export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}
