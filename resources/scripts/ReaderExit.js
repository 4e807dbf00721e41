(() => {
  const reader = window.__orvaneReader;
  if (!reader) return false;
  document.documentElement.style.overflow = reader.previousOverflow || '';
  if (document.body) document.body.inert = reader.previousInert || false;
  reader.host.remove();
  delete window.__orvaneReader;
  return true;
})()
