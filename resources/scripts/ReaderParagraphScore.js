const paragraphScore = (root) => {
  let score = 0;
  for (const paragraph of root.querySelectorAll('p')) {
    if (paragraph.closest('nav, aside, footer, header, form, [role=navigation], [role=banner]')) continue;
    const text = (paragraph.textContent || '').trim();
    if (text.length < 40) continue;
    let linkLength = 0;
    for (const link of paragraph.querySelectorAll('a')) linkLength += (link.textContent || '').trim().length;
    score += Math.max(0, text.length - 2 * linkLength);
  }
  return score;
};
