import type { LogFileInfo, ReadChunk } from "../analysis/types.ts";
import { invoke } from "../shell/core.ts";
import { open, save } from "../shell/dialog.ts";
import { extensionReader, fileExtension } from "./file_reader.ts";

/** The page's calls to the host: the four file commands and the three native dialogs. */
export interface HostBridge {
  defaultLogDir(): Promise<string>;
  listLogs(dir: string): Promise<LogFileInfo[]>;
  readFrom(path: string, offset: number): Promise<ReadChunk>;
  saveText(path: string, contents: string): Promise<void>;
  pickLog(defaultPath: string): Promise<string | null>;
  pickFolder(defaultPath: string): Promise<string | null>;
  pickSave(defaultPath: string): Promise<string | null>;
}

const readThroughHost = (path: string, offset: number) => invoke<ReadChunk>("read_from", { path, offset });
const extension = fileExtension();

export const hostBridge: HostBridge = {
  defaultLogDir: () => invoke<string>("default_log_dir"),
  listLogs: (dir) => invoke<LogFileInfo[]>("list_logs", { dir }),
  readFrom: extension ? extensionReader(extension, readThroughHost) : readThroughHost,
  saveText: async (path, contents) => {
    await invoke<null>("save_text", { path, contents });
  },
  pickLog: (defaultPath) =>
    open({
      multiple: false,
      directory: false,
      defaultPath,
      filters: [{ name: "Combat logs", extensions: ["txt"] }],
    }),
  pickFolder: (defaultPath) => open({ directory: true, multiple: false, defaultPath }),
  pickSave: (defaultPath) => save({ defaultPath, filters: [{ name: "CSV", extensions: ["csv"] }] }),
};
