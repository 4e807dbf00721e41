// The controls and links visible on screen, with where they sit and any price
// shown near them; at most 80 rows. Labels and prices come from what a user
// can see (see `sight`) and the controls' own names. Runs in the program's
// own script world, as one function body after PageReadingHelpers.js.
// The values of password, hidden and payment-card fields are never read.
  const selectors = ["a[href]", "button", "input", "textarea", "select", "label[for]", "[role='button']",
    "[role='link']", "[role='searchbox']", "[role='textbox']", "[role='combobox']", "[role='radio']",
    "[role='option']", "[role='checkbox']", "[role='slider']", "[role='spinbutton']", "[role='tab']"];
  const width = window.innerWidth || document.documentElement.clientWidth || 0;
  const height = window.innerHeight || document.documentElement.clientHeight || 0;
  // A label is short; a price is looked for in text of at most 900 characters.
  const rendered = (element, limit = 300) => sight.seenText(element, limit);

  const isHiddenByMarkup = (element) => {
    for (let node = element; node; node = node.parentElement) {
      if (node.getAttribute && (node.getAttribute('aria-hidden') === 'true' || node.hasAttribute('hidden'))) {
        return true;
      }
    }
    return false;
  };
  const isVisible = (element) => {
    if (!(element instanceof HTMLElement) || isHiddenByMarkup(element)) return false;
    const box = element.getBoundingClientRect();
    if (box.width < 2 || box.height < 2) return false;
    if (box.bottom < 0 || box.right < 0 || box.top > height || box.left > width) return false;
    const style = window.getComputedStyle(element);
    const opacity = style.opacity === '' ? 1 : parseFloat(style.opacity);
    return style.display !== 'none' && style.visibility !== 'hidden' && !(opacity <= 0.05) && sight.boxSeen(element);
  };
  const labelOf = (element) => {
    const candidates = [];
    candidates.push(element.getAttribute('aria-label'));
    const labelledBy = (element.getAttribute('aria-labelledby') || '').split(' ').filter(Boolean);
    candidates.push(labelledBy.map((id) => {
      const found = document.getElementById(id);
      return found ? rendered(found) : '';
    }).join(' '));
    if (element.id) {
      const forLabel = document.querySelector('label[for="' + CSS.escape(element.id) + '"]');
      candidates.push(forLabel ? rendered(forLabel) : '');
    }
    const enclosing = element.parentElement ? element.parentElement.closest('label') : null;
    candidates.push(enclosing ? rendered(enclosing) : '');
    candidates.push(element.getAttribute('placeholder'));
    candidates.push(element.getAttribute('title'));
    candidates.push(element.getAttribute('alt'));
    candidates.push(Array.from(element.querySelectorAll('img')).map((image) =>
      [image.getAttribute('alt'), image.getAttribute('title'), image.getAttribute('aria-label')]
        .map(clean).find((value) => value) || '').join(' '));
    if (!isSecretField(element)) candidates.push(element.value);
    candidates.push(rendered(element));
    return candidates.map((value) => (typeof value === 'string' ? clean(value) : '')).find((value) => value) || '';
  };
  const pricePattern = /(?:from|starting at|starts at|now)\s*\$\s*([\d,]+(?:\.\d{2})?)/i;
  const priceNear = (element) => {
    let node = element;
    for (let level = 0; node && level < 6; level += 1, node = node.parentElement) {
      const text = clean(rendered(node, 2000));
      if (!text || text.length > 900) continue;
      const match = text.match(pricePattern);
      if (match) return match[1].replace(/,/g, '');
    }
    return '';
  };
  const position = (box) => {
    const horizontal = box.left < width * 0.33 ? 'left' : box.left > width * 0.66 ? 'right' : 'center';
    const vertical = box.top < height * 0.33 ? 'top' : box.top > height * 0.66 ? 'bottom' : 'middle';
    return vertical + ' ' + horizontal;
  };

  const seen = new Set();
  const rows = [];
  for (const element of document.querySelectorAll(selectors.join(', '))) {
    if (!isVisible(element)) continue;
    const box = element.getBoundingClientRect();
    const role = clean(element.getAttribute('role')) || element.tagName.toLowerCase();
    const label = labelOf(element);
    const address = clean(element.href && typeof element.href === 'string' ? element.href : '');
    const type = clean(element.getAttribute('type'));
    const key = [role, type, label, address, Math.round(box.top), Math.round(box.left)].join('|');
    if (seen.has(key) || (!label && !address)) continue;
    seen.add(key);
    const price = priceNear(element);
    let row = '- ' + role;
    if (type) row += ' (' + type + ')';
    row += ': ' + (label || address);
    if (price) row += ' [price: ' + price + ']';
    row += ' [visible: ' + position(box) + ']';
    if (address) row += ' [url: ' + address + ']';
    rows.push(row);
    if (rows.length >= 80) break;
  }
  return rows.length === 0 ? '' : 'Visible page controls and links:\n' + rows.join('\n');
