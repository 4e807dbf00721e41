(() => {
  for (const link of document.querySelectorAll("link[rel*='icon'], link[rel='mask-icon']")) {
    if (link.href) return link.href;
  }
  return '';
})()
