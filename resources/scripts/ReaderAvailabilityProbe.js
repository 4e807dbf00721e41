(() => {
  if (!document.body) return false;
  const root = document.querySelector('article') || document.querySelector('main, [role=main]') || document.body;
  return paragraphScore(root) >= 600;
})()
