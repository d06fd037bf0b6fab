import { invoke } from "./core.ts";

/** The program's version, "1.0.0". */
export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

/** The product name, "Kezo Rezov". */
export function getName(): Promise<string> {
  return invoke<string>("plugin:app|name");
}

/** The application identifier, "com.toolsbydorrat.kezometer". */
export function getIdentifier(): Promise<string> {
  return invoke<string>("plugin:app|identifier");
}
