// Runs in every frame, in the program's own script world: tells the browser
// which link is under the pointer so the window can show its address.
(() => {
  if (window.__orvaneLinkHoverObserved) return;
  window.__orvaneLinkHoverObserved = true;

  let lastPosted = null;
  const post = (href) => {
    if (href === lastPosted) return;
    lastPosted = href;
    try {
      if (typeof orvanePostMessage === 'function') orvanePostMessage('orvaneLinkHover', { href });
    } catch (_) {}
  };

  const linkSelector = 'a[href], area[href]';
  const linkOf = (node) => (node instanceof Element ? node.closest(linkSelector) : null);

  const resolve = (element) => {
    if (!element) return null;
    const property = element.href;
    const raw = property && typeof property === 'object' ? property.baseVal : element.getAttribute('href');
    if (!raw) return null;
    try {
      return new URL(raw, document.baseURI).href;
    } catch (_) {
      return null;
    }
  };

  document.addEventListener('mouseover', (event) => post(resolve(linkOf(event.target))),
    { capture: true, passive: true });
  document.addEventListener('mouseout', (event) => {
    if (!linkOf(event.target)) return;
    if (!linkOf(event.relatedTarget)) post(null);
  }, { capture: true, passive: true });
  window.addEventListener('pagehide', () => post(null));
})();
