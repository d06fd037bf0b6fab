// Renders rebuild markup from state many times a second while a fight runs. Swapping the whole
// DOM each time would lose what lives only in the nodes: a click whose press and release land
// on different copies of a button, a half-typed field, a running transition. So a render
// changes only what differs, reusing the nodes that stay.

/** Brings `cur` in line with `next`; `next` may be taken apart. */
export function morph(cur: Node, next: Node): void {
  if (cur.nodeType !== next.nodeType || cur.nodeName !== next.nodeName) {
    cur.parentNode?.replaceChild(next, cur);
    return;
  }
  // Most of a page stays the same between two renders; the engine compares a subtree far
  // faster than a walk through it from script.
  if (cur.isEqualNode(next)) return;
  if (cur.nodeType !== Node.ELEMENT_NODE) {
    cur.nodeValue = next.nodeValue;
    return;
  }
  const el = cur as Element;
  const want = next as Element;
  for (const attr of Array.from(el.attributes)) {
    if (!want.hasAttribute(attr.name)) el.removeAttribute(attr.name);
  }
  for (const attr of Array.from(want.attributes)) {
    if (el.getAttribute(attr.name) !== attr.value) el.setAttribute(attr.name, attr.value);
  }
  morphChildren(el, want);
}

/** Brings the children of `cur` in line with those of `next`, pairing them in order. */
export function morphChildren(cur: ParentNode & Node, next: ParentNode & Node): void {
  const have = Array.from(cur.childNodes);
  const want = Array.from(next.childNodes);
  const shared = Math.min(have.length, want.length);
  for (let i = 0; i < shared; i++) morph(have[i]!, want[i]!);
  for (let i = shared; i < have.length; i++) have[i]!.remove();
  for (let i = shared; i < want.length; i++) cur.appendChild(want[i]!);
}

/** Replaces the element's content with the markup, changing only what differs. */
export function patchHtml(root: Element, markup: string): void {
  if (!root.firstChild) {
    root.innerHTML = markup;
    return;
  }
  const template = document.createElement("template");
  template.innerHTML = markup;
  morphChildren(root, template.content);
}
