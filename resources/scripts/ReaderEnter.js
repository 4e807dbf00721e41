(() => {
  if (window.__orvaneReader) return true;
  if (!document.body) return false;

  let candidates = Array.from(document.querySelectorAll('article, main, [role=main], [itemprop=articleBody]'));
  if (candidates.length === 0) candidates = [document.body];
  let best = candidates[0];
  let bestScore = paragraphScore(best);
  for (const candidate of candidates.slice(1)) {
    const score = paragraphScore(candidate);
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  if (bestScore < 600) return false;

  const clone = best.cloneNode(true);
  const live = best.querySelectorAll('*');
  const copies = clone.querySelectorAll('*');
  // An icon in the text is sized by the page's style sheets, which the copy
  // goes without: drawn at its own default it would fill the whole column.
  for (let index = 0; index < Math.min(live.length, copies.length); index++) {
    const copy = copies[index];
    if (copy.localName !== 'svg' || live[index].ownerSVGElement || copy.hasAttribute('width')) continue;
    const box = live[index].getBoundingClientRect();
    if (box.width > 0 && box.height > 0) {
      copy.setAttribute('width', String(Math.round(box.width)));
      copy.setAttribute('height', String(Math.round(box.height)));
    }
  }
  if (typeof Element.prototype.checkVisibility === 'function') {
    const hidden = [];
    for (let index = 0; index < Math.min(live.length, copies.length); index++) {
      if (!live[index].checkVisibility()) hidden.push(copies[index]);
    }
    for (const element of hidden) element.remove();
  }

  const removed = 'script, style, link, noscript, template, iframe, object, embed, form, button, input, select, ' +
    'textarea, nav, aside, footer, header, dialog, [role=navigation], [role=banner], [role=complementary], ' +
    '[role=search], [role=form], [aria-hidden=true], [hidden], .noprint, .mw-editsection';
  for (const element of clone.querySelectorAll(removed)) element.remove();

  const textLength = (element) => (element.textContent || '').trim().length;
  const linkDensity = (element) => {
    const total = textLength(element);
    if (total === 0) return 1;
    let links = 0;
    for (const link of element.querySelectorAll('a')) links += textLength(link);
    return links / total;
  };
  const boxClass = /(^|\s)(infobox|navbox|sidebar|vcard|metadata|ambox)/i;
  for (const table of clone.querySelectorAll('table')) {
    const className = table.getAttribute('class');
    if ((typeof className === 'string' && boxClass.test(className)) || linkDensity(table) > 0.5) table.remove();
  }

  for (const element of [clone, ...clone.querySelectorAll('*')]) {
    for (const attribute of Array.from(element.attributes)) {
      const name = attribute.name.toLowerCase();
      if (name.startsWith('on') || name === 'style' || name === 'srcset' || name === 'sizes') {
        element.removeAttribute(attribute.name);
      }
    }
  }

  // Built inside the key press that asked for the reader, a copy that plays
  // by itself would start where the page's own video waits for a click.
  for (const media of clone.querySelectorAll('video, audio')) media.removeAttribute('autoplay');

  for (const link of clone.querySelectorAll('a[href]')) {
    let resolved = null;
    try {
      resolved = new URL(link.getAttribute('href'), document.baseURI);
    } catch (_) {}
    if (resolved && ['http:', 'https:', 'mailto:'].includes(resolved.protocol)) link.setAttribute('href', resolved.href);
    else link.removeAttribute('href');
  }

  const liveImages = best.querySelectorAll('img');
  const images = Array.from(clone.querySelectorAll('img'));
  images.forEach((image, index) => {
    const liveImage = liveImages[index];
    const source = (liveImage && liveImage.currentSrc) || image.getAttribute('src') || '';
    if (!/^https?:/i.test(source)) {
      image.remove();
      return;
    }
    const tiny = (name) => {
      const text = image.getAttribute(name);
      if (text === null) return false;
      const value = parseInt(text, 10);
      return !Number.isNaN(value) && value !== 0 && value <= 32;
    };
    if (tiny('width') || tiny('height')) {
      image.remove();
      return;
    }
    image.setAttribute('src', source);
    image.setAttribute('loading', 'lazy');
    image.setAttribute('decoding', 'async');
  });

  const blocks = Array.from(clone.querySelectorAll('p, div, section, ul, ol, dl, figure, span')).reverse();
  const holdsNothing = (block) => {
    const text = block.textContent || '';
    if (text.trim() !== '' || block.querySelector('img, video, svg')) return false;
    // White space is text in code, and between the words a span separates.
    return text === '' || (block.localName !== 'span' && !block.closest('pre'));
  };
  for (const block of blocks) {
    if (holdsNothing(block)) block.remove();
  }

  const firstText = (values) => values.map((value) => (value || '').trim()).find((value) => value !== '') || '';
  const heading = document.querySelector('article h1, main h1, h1');
  const ogTitle = document.querySelector("meta[property='og:title']");
  const title = firstText([heading && heading.textContent, ogTitle && ogTitle.getAttribute('content'), document.title]);
  const author = document.querySelector('meta[name=author]');
  const relAuthor = document.querySelector('[rel=author]');
  const propAuthor = document.querySelector('[itemprop=author]');
  const byline = firstText([author && author.getAttribute('content'), relAuthor && relAuthor.textContent,
    propAuthor && propAuthor.textContent]).replace(/\s+/g, ' ').slice(0, 200);

  const cloneHeading = clone.querySelector('h1');
  if (cloneHeading && (cloneHeading.textContent || '').trim() === title) cloneHeading.remove();

  const host = document.createElement('orvane-reader');
  host.style.position = 'fixed';
  host.style.inset = '0';
  host.style.zIndex = '2147483647';
  host.style.display = 'block';
  const shadow = host.attachShadow({ mode: 'closed' });
  // The page below hears nothing of the reader's keys and clicks: a page that
  // takes Space or the arrows for itself kept them from scrolling the reader,
  // and its click handlers (pop-ups among them) answered clicks on the text.
  for (const type of ['keydown', 'keypress', 'keyup', 'mousedown', 'mouseup', 'click', 'dblclick', 'auxclick',
    'contextmenu', 'pointerdown', 'pointerup', 'touchstart', 'touchend', 'wheel']) {
    shadow.addEventListener(type, (event) => event.stopPropagation());
  }
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(READER_STYLES);
  shadow.adoptedStyleSheets = [sheet];

  const scroller = document.createElement('div');
  scroller.className = 'orvane-reader-scroller';
  // Focusable, so the keys that scroll (Space, Page Down, arrows) move the reader, not the hidden page.
  scroller.tabIndex = -1;
  // A link to a place in the article (a footnote, the way back from it)
  // scrolls the reader there: followed, it would move the page out of sight.
  scroller.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || event.button !== 0 || event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return;
    let target = null;
    try {
      target = new URL(link.href);
    } catch (_) {
      return;
    }
    const page = new URL(location.href);
    if (target.hash.length < 2 || target.origin !== page.origin || target.pathname !== page.pathname ||
      target.search !== page.search) return;
    let name = target.hash.slice(1);
    try {
      name = decodeURIComponent(name);
    } catch (_) {}
    const place = shadow.getElementById(name) || shadow.querySelector('a[name="' + CSS.escape(name) + '"]');
    if (!place) return;
    event.preventDefault();
    place.scrollIntoView({ block: 'start' });
  });
  const article = document.createElement('article');
  article.setAttribute('role', 'document');
  article.setAttribute('aria-label', title);
  const header = document.createElement('header');
  const titleElement = document.createElement('h1');
  titleElement.textContent = title;
  header.appendChild(titleElement);
  const meta = [byline, location.hostname].filter((value) => value !== '');
  if (meta.length > 0) {
    const line = document.createElement('p');
    line.className = 'orvane-reader-meta';
    line.textContent = meta.join(' · ');
    header.appendChild(line);
  }
  article.appendChild(header);
  const body = document.createElement('div');
  while (clone.firstChild) body.appendChild(clone.firstChild);
  article.appendChild(body);
  scroller.appendChild(article);
  shadow.appendChild(scroller);
  document.documentElement.appendChild(host);

  const reader = {
    host,
    root: shadow,
    previousStyle: document.documentElement.getAttribute('style'),
    previousOverflow: document.documentElement.style.overflow,
    previousInert: document.body.inert,
  };
  document.documentElement.style.overflow = 'hidden';
  document.body.inert = true;
  // Printed or exported as PDF, the page below gives way to the reader.
  reader.printSheet = new CSSStyleSheet();
  reader.printSheet.replaceSync('@media print { body { display: none !important; } }');
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, reader.printSheet];
  window.__orvaneReader = reader;
  // The page kept for Back and Forward goes without the overlay: the script
  // that takes it down when a navigation starts can reach the next page first.
  window.addEventListener('pagehide', () => {
    if (window.__orvaneReader === reader) leaveReader();
  }, { once: true });
  scroller.focus({ preventScroll: true });
  return true;
})()
