// The analysis core compiled to WebAssembly (analysis/wasm), one ES module with the wasm inside.
// The build (ui/build.mjs, the node test runner) maps this name to the module it built.
declare module "kezo-core" {
  /** Instantiates the core synchronously and attaches its exports to moduleArg. */
  const createKezoCore: (moduleArg: object) => unknown;
  export default createKezoCore;
}
