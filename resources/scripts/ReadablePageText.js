// The page reduced to readable text for the assistant: title, description
// and text blocks, with images, controls and links marked; at most 30000
// characters, answered with the title it holds as { title, text }. Only
// what a user can see of the page is read (see `sight`).
// Runs in the program's own script world on a copy of the body, as one
// function body after PageReadingHelpers.js.
// The values of password, hidden and payment-card fields are never read.
  if (!document.body) return { title: document.title, text: '' };
  const copy = document.body.cloneNode(true);

  // A detached copy has no layout, so what the user cannot see is found on
  // the page itself and dropped from the copy, whose nodes stand in the same
  // order. Walked with a stack: pages can nest deeper than a call stack.
  const pictures = new Set(['IMG', 'INPUT', 'TEXTAREA', 'SELECT', 'BUTTON']);
  const unseen = [];
  const unseenText = [];
  const pending = [[document.body, copy]];
  while (pending.length > 0) {
    const [original, copied] = pending.pop();
    let from = original.firstChild;
    let to = copied.firstChild;
    while (from && to) {
      if (from.nodeType === Node.TEXT_NODE) {
        if (/\S/.test(from.data) && !sight.textSeen(from)) unseenText.push(to);
      } else if (from.nodeType === Node.ELEMENT_NODE) {
        if (sight.elementHidden(from) || (pictures.has(from.tagName) && !sight.boxSeen(from))) unseen.push(to);
        else if (from.firstChild) pending.push([from, to]);
      }
      from = from.nextSibling;
      to = to.nextSibling;
    }
  }
  unseen.forEach((node) => node.remove());
  // Still a word break where the text was.
  unseenText.forEach((node) => { node.data = ' '; });
  copy.querySelectorAll('script, style, noscript, svg, template, canvas, iframe')
    .forEach((element) => element.remove());

  copy.querySelectorAll('img').forEach((image) => {
    const label = [image.getAttribute('alt'), image.getAttribute('title'), image.getAttribute('aria-label')]
      .map((value) => (value || '').trim()).find((value) => value.length > 0);
    if (label) image.replaceWith(document.createTextNode(' Image: ' + label + ' '));
    else image.remove();
  });

  const byId = (id) => (id ? copy.querySelector('#' + CSS.escape(id)) : null);
  const renderedText = (element) => (element.innerText !== undefined ? element.innerText : '');
  const controlSelector = "input, textarea, select, button, [role='button'], [role='radio'], [role='option'], " +
    "[role='checkbox'], [role='combobox'], [role='slider'], [role='spinbutton'], [role='tab']";
  Array.from(copy.querySelectorAll(controlSelector)).forEach((control) => {
    if (!copy.contains(control)) return;
    const role = (control.getAttribute('role') || control.tagName || 'control').toLowerCase();
    const candidates = [];
    candidates.push(control.getAttribute('aria-label'));
    const labelledBy = (control.getAttribute('aria-labelledby') || '').split(/\s+/).filter(Boolean);
    candidates.push(labelledBy.map((id) => { const found = byId(id); return found ? found.textContent : ''; }).join(' '));
    if (control.labels) candidates.push(Array.from(control.labels).map((label) => label.textContent).join(' '));
    if (control.id) {
      const forLabel = copy.querySelector('label[for="' + CSS.escape(control.id) + '"]');
      candidates.push(forLabel ? forLabel.textContent : '');
    }
    const enclosing = control.parentElement ? control.parentElement.closest('label') : null;
    candidates.push(enclosing ? enclosing.textContent : '');
    candidates.push(control.getAttribute('placeholder'));
    candidates.push(control.getAttribute('title'));
    if (!isSecretField(control)) candidates.push(control.value);
    candidates.push(renderedText(control));
    candidates.push(control.textContent);
    const label = candidates.map((value) => (typeof value === 'string' ? value.trim() : ''))
      .find((value) => value.length > 0);
    if (label) control.replaceWith(document.createTextNode(' ' + role + ': ' + label + ' '));
    else control.remove();
  });

  copy.querySelectorAll('a[href]').forEach((link) => {
    const label = [renderedText(link), link.textContent, link.getAttribute('aria-label'), link.getAttribute('href')]
      .find((value) => typeof value === 'string' && value !== '');
    const trimmed = (label || '').trim();
    if (trimmed) link.replaceWith(document.createTextNode(' Link: ' + trimmed + ' '));
    else link.remove();
  });

  const meta = document.querySelector("meta[name='description']");
  const description = meta ? clean(meta.getAttribute('content')) : '';
  const blockSelector = "h1, h2, h3, h4, h5, h6, p, li, dt, dd, figcaption, caption, th, td, label, legend, " +
    "option, summary, [role='heading'], [role='listitem'], [role='radio']";
  // Text outside those blocks (a message in a plain box, a block of code)
  // is read too, each box's run of it a block of its own; code keeps its
  // lines and indentation, and a table's rows their cells together.
  const inline = new Set(['A', 'ABBR', 'B', 'BDI', 'BDO', 'CITE', 'CODE', 'DATA', 'DFN', 'EM', 'FONT', 'I',
    'KBD', 'MARK', 'Q', 'S', 'SAMP', 'SMALL', 'SPAN', 'STRONG', 'SUB', 'SUP', 'TIME', 'U', 'VAR']);
  const seen = new Set();
  const blocks = [];
  const add = (text, preformatted) => {
    if (!text || seen.has(text)) return;
    seen.add(text);
    blocks.push({ text, preformatted });
  };
  let loose = [];
  const endLoose = () => {
    add(clean(loose.join('')), false);
    loose = [];
  };
  const walk = [{ node: copy, inBlock: false }];
  while (walk.length > 0) {
    const { node, inBlock, leaving } = walk.pop();
    if (leaving) {
      endLoose();
      continue;
    }
    if (node.nodeType === Node.TEXT_NODE) {
      if (!inBlock) loose.push(node.data);
      continue;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) continue;
    let within = inBlock;
    if (node !== copy && !inline.has(node.tagName)) endLoose();
    if (node.tagName === 'TR' && !inBlock) {
      // A table's row is one line, its cells in order, so each value stays
      // beside the others of its row.
      const cells = Array.from(node.children).filter((cell) => cell.tagName === 'TD' || cell.tagName === 'TH')
        .map((cell) => clean(renderedText(cell) || cell.textContent));
      add(cells.some((cell) => cell) ? cells.join(' | ') : '', false);
      continue;
    }
    if (node.matches(blockSelector)) {
      add(clean(renderedText(node) || node.textContent), false);
      within = true;
    } else if (node.tagName === 'PRE' && !inBlock) {
      const lines = (node.textContent || '').split('\n').map((line) => line.replace(/\s+$/, ''));
      while (lines.length > 0 && !lines[0].trim()) lines.shift();
      add(lines.join('\n').trimEnd(), true);
      continue;
    }
    if (node !== copy && !inline.has(node.tagName)) walk.push({ node, inBlock: within, leaving: true });
    for (let child = node.lastChild; child; child = child.previousSibling) walk.push({ node: child, inBlock: within });
  }
  endLoose();
  const prose = (text) => text.replace(/[ \t\f\v]+/g, ' ');
  const body = blocks.length > 0
    ? blocks.map((block) => (block.preformatted ? block.text : prose(block.text))).join('\n')
    : prose(clean(copy.textContent));
  // The title is read once, so the text and the title given beside it agree.
  const title = document.title || '';
  const joined = [prose(title), prose(description), body].join('\n\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
  return { title, text: joined.slice(0, 30000) };
