// Reports reach the test through the page title, one at a time.
let chain = Promise.resolve();
export function report(obj) {
  const text = "R " + JSON.stringify(obj);
  chain = chain.then(() => new Promise((resolve) => {
    document.title = text;
    setTimeout(resolve, 60);
  }));
  return chain;
}
