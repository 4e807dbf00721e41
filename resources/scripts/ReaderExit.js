(() => {
  const reader = window.__orvaneReader;
  if (!reader) return false;
  const root = document.documentElement;
  root.style.overflow = reader.previousOverflow || '';
  // A page without a style attribute gets none back, not an empty one.
  if (reader.previousStyle === null && root.getAttribute('style') === '') root.removeAttribute('style');
  if (document.body) document.body.inert = reader.previousInert || false;
  document.adoptedStyleSheets = document.adoptedStyleSheets.filter((sheet) => sheet !== reader.printSheet);
  reader.host.remove();
  delete window.__orvaneReader;
  return true;
})()
