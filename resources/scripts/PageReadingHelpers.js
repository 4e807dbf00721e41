// Shared by the page-reading scripts and the agent's snapshot, which are
// wrapped together with it. The values of password, hidden, one-time-code
// and payment-card fields are never read.
  const clean = (text) => (text || '').replace(/\s+/g, ' ').trim();
  const isSecretField = (element) => {
    if (!(element instanceof HTMLInputElement)) return false;
    const type = (element.getAttribute('type') || '').toLowerCase();
    if (type === 'password' || type === 'hidden') return true;
    const autocomplete = (element.getAttribute('autocomplete') || '').toLowerCase();
    if (/(^|\s)(cc-|current-password|new-password|one-time-code)/.test(autocomplete)) return true;
    const names = [element.name, element.id, element.getAttribute('aria-label'), element.placeholder]
      .map((value) => (value || '').toLowerCase()).join(' ');
    return /(card|cc)[\s_-]?(num|number|no\b)|cardnumber|\bcvc\b|\bcvv\b|\bcsc\b|security[\s_-]?code/.test(names);
  };

  // What a user can see of the page, so that nothing else of it reaches a
  // model. An element is out of sight with all it holds when it is not
  // rendered, hidden from assistive tools (aria-hidden), (nearly) fully
  // transparent, or clipped to a sliver by its own clip, clip-path or
  // overflow. A piece of text is out of sight when none of its boxes shows
  // at least 2 by 4 pixels inside what clips it (ancestors' overflow, and
  // the part of the page that can be scrolled to: nothing left of or above
  // it), or when it is drawn in (nearly) its background's colour. Whatever
  // cannot be judged (a background image, an unknown colour) counts as seen.
  // Each one reads the page as it is when made.
  const pageSight = () => {
    const unbounded = { left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity };
    const intersect = (a, b) => ({ left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
      right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) });
    const showsEnough = (box) => box.right - box.left >= 2 && box.bottom - box.top >= 4;
    const width = window.innerWidth || document.documentElement.clientWidth || 0;
    const height = window.innerHeight || document.documentElement.clientHeight || 0;
    const viewport = { left: 0, top: 0, right: width, bottom: height };
    const styles = new Map();
    const styleOf = (element) => {
      let style = styles.get(element);
      if (!style) {
        style = window.getComputedStyle(element);
        styles.set(element, style);
      }
      return style;
    };
    const clips = (value) => value === 'hidden' || value === 'clip';
    // The element a node is drawn within: inside a shadow tree, at the top
    // of it, that is the tree's host.
    const parentOf = (node) => node.parentElement || (node.parentNode instanceof ShadowRoot ? node.parentNode.host : null);
    // Worked out for an element from its parent's answer, from the nearest
    // known ancestor down: pages can nest deeper than a call stack.
    const inherited = (ownGiven, rootValue) => {
      const known = new Map();
      return (element) => {
        const chain = [];
        let node = element;
        while (node && !known.has(node)) {
          chain.push(node);
          node = parentOf(node);
        }
        let value = node ? known.get(node) : rootValue();
        for (let index = chain.length - 1; index >= 0; index -= 1) {
          value = ownGiven(chain[index], value);
          known.set(chain[index], value);
        }
        return value;
      };
    };

    // The page's own scrolling: what lies left of or above its start can
    // never be scrolled to, nor past the window where the page does not scroll.
    const reachable = (() => {
      const root = document.documentElement;
      const body = document.body;
      const rootStyle = styleOf(root);
      const scrolling = rootStyle.overflowX === 'visible' && rootStyle.overflowY === 'visible' && body
        ? styleOf(body) : rootStyle;
      const x = window.scrollX || 0;
      const y = window.scrollY || 0;
      return { left: clips(scrolling.overflowX) ? 0 : -x, top: clips(scrolling.overflowY) ? 0 : -y,
        right: clips(scrolling.overflowX) ? width : Infinity, bottom: clips(scrolling.overflowY) ? height : Infinity,
        // The overflow of these two belongs to the window, whose own is above.
        windowOverflow: new Set([root, scrolling === rootStyle ? null : body]) };
    })();

    const lengthOf = (text, whole) => {
      const value = parseFloat(text);
      if (Number.isNaN(value)) return 0;
      return text.trim().endsWith('%') ? (value / 100) * whole : value;
    };
    // The box its own clip and clip-path leave of the element (as far as
    // they can be read: rect() and inset()), in the window's coordinates.
    const ownClip = (element, style, position, clipPath) => {
      let clip = unbounded;
      const rect = position === 'absolute' || position === 'fixed' ? style.clip : 'auto';
      const hasClip = rect && rect !== 'auto';
      const hasPath = clipPath && clipPath.startsWith('inset(');
      if (!hasClip && !hasPath) return clip;
      const box = element.getBoundingClientRect();
      if (hasClip) {
        const parts = (rect.match(/rect\(([^)]*)\)/) || [null, ''])[1].split(/[\s,]+/).filter(Boolean);
        if (parts.length === 4) {
          const edge = (part, fallback) => (part === 'auto' ? fallback : parseFloat(part) || 0);
          clip = intersect(clip, { top: box.top + edge(parts[0], 0), right: box.left + edge(parts[1], box.width),
            bottom: box.top + edge(parts[2], box.height), left: box.left + edge(parts[3], 0) });
        }
      }
      if (hasPath) {
        const inner = clipPath.slice(6, clipPath.indexOf(')')).split(/\s+round\s+/)[0];
        const parts = inner.split(/\s+/).filter(Boolean);
        if (parts.length > 0) {
          const [top, right = top, bottom = top, left = right] = parts;
          clip = intersect(clip, { top: box.top + lengthOf(top, box.height),
            right: box.right - lengthOf(right, box.width), bottom: box.bottom - lengthOf(bottom, box.height),
            left: box.left + lengthOf(left, box.width) });
        }
      }
      return clip;
    };

    // For each element: whether it is out of sight with all it holds, and
    // what clips its content, its positioned and its fixed descendants.
    const root = { hidden: false, opacity: 1, clip: reachable, positioned: reachable, fixed: viewport };
    const own = (element, above) => {
      if (above.hidden) return above;
      const style = styleOf(element);
      const ariaHidden = (element.getAttribute('aria-hidden') || '').trim().toLowerCase() === 'true';
      const opacity = above.opacity * (style.opacity === '' ? 1 : parseFloat(style.opacity));
      const display = style.display;
      const visibility = style.visibility;
      // What a skipped subtree (content-visibility) holds has no boxes, so its
      // text counts as unseen below.
      if (ariaHidden || !(opacity > 0.05) || display === 'none' || visibility === 'hidden' ||
        visibility === 'collapse') {
        return { hidden: true };
      }
      const position = style.position;
      const clipPath = style.clipPath;
      const overflowX = style.overflowX;
      const overflowY = style.overflowY;
      const transform = style.transform;
      const filter = style.filter;
      const plain = position === 'static' && overflowX === 'visible' && overflowY === 'visible' &&
        (!clipPath || clipPath === 'none') && transform === 'none' && filter === 'none';
      if (plain) return { hidden: false, opacity, clip: above.clip, positioned: above.positioned, fixed: above.fixed };
      const base = position === 'fixed' ? above.fixed : position === 'absolute' ? above.positioned : above.clip;
      const cut = ownClip(element, style, position, clipPath);
      let content = intersect(base, cut);
      const boxed = display !== 'inline' && display !== 'contents' && !reachable.windowOverflow.has(element);
      if (boxed && (overflowX !== 'visible' || overflowY !== 'visible')) {
        const box = element.getBoundingClientRect();
        // A scrolling box shows all it holds in turn, unless it is a sliver.
        const sliver = box.width < 2 || box.height < 2;
        if (clips(overflowX) || sliver) content = intersect(content, { ...unbounded, left: box.left, right: box.right });
        if (clips(overflowY) || sliver) content = intersect(content, { ...unbounded, top: box.top, bottom: box.bottom });
      }
      const containsPositioned = position !== 'static' || transform !== 'none';
      const containsFixed = transform !== 'none' || filter !== 'none';
      return { hidden: false, opacity, clip: content,
        positioned: containsPositioned ? content : intersect(above.positioned, cut),
        fixed: containsFixed ? content : intersect(above.fixed, cut) };
    };
    const stateOf = inherited(own, () => root);

    const colour = (text) => {
      const match = /^rgba?\(([^)]*)\)$/.exec((text || '').trim());
      if (!match) return null;
      const parts = match[1].split(/[\s,/]+/).filter(Boolean).map(parseFloat);
      if (parts.length < 3 || parts.some(Number.isNaN)) return null;
      return { r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1 };
    };
    const over = (top, bottom) => ({ r: top.r * top.a + bottom.r * (1 - top.a),
      g: top.g * top.a + bottom.g * (1 - top.a), b: top.b * top.a + bottom.b * (1 - top.a), a: 1 });
    const luminance = (c) => {
      const channel = (value) => {
        const v = value / 255;
        return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    // The colour behind an element's text, from its own background over its
    // ancestors' (null where an image, text-clipped paint or a dark page's
    // canvas makes it unknown), and whether its text shows its own or an
    // ancestor's background through it (a gradient heading), which makes it
    // seen whatever its colour.
    const transparent = 'rgba(0, 0, 0, 0)';
    const paintOf = inherited((element, above) => {
      const style = styleOf(element);
      const fillText = style.backgroundColor;
      const image = style.backgroundImage !== 'none';
      // Text clipped to no paint at all is drawn as its own colour says.
      if (!image && fillText === transparent) return above;
      const throughText = style.backgroundClip === 'text' || style.webkitBackgroundClip === 'text';
      const fill = colour(fillText);
      const painted = above.painted || (throughText && (image || !fill || fill.a > 0.05));
      if (image || throughText || !fill) return { behind: null, painted };
      if (fill.a >= 0.99) return { behind: { r: fill.r, g: fill.g, b: fill.b, a: 1 }, painted };
      return { behind: fill.a > 0 && above.behind ? over(fill, above.behind) : above.behind, painted };
    }, () => {
      const scheme = styleOf(document.documentElement).colorScheme || '';
      return { behind: scheme.includes('dark') ? null : { r: 255, g: 255, b: 255, a: 1 }, painted: false };
    });
    const inks = new Map();
    const inkShows = (element) => {
      if (inks.has(element)) return inks.get(element);
      const paint = paintOf(element);
      if (paint.painted) {
        inks.set(element, true);
        return true;
      }
      const style = styleOf(element);
      const fill = colour(style.webkitTextFillColor || style.color) || colour(style.color);
      const behind = paint.behind;
      let shows = true;
      if (fill && fill.a <= 0.05) shows = false;
      else if (fill && behind) {
        const a = luminance(over(fill, behind));
        const b = luminance(behind);
        shows = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) >= 1.1;
      }
      inks.set(element, shows);
      return shows;
    };

    // Whether the element and what it holds are out of sight as a whole.
    const elementHidden = (element) => stateOf(element).hidden;
    // Whether a text node shows to the user. One range serves every node:
    // the document keeps each live range up to date at every change, also
    // of the detached copies the scripts edit.
    const range = document.createRange();
    const seenTexts = new Map();
    const textSeen = (node) => {
      if (seenTexts.has(node)) return seenTexts.get(node);
      const parent = node.parentElement;
      let seen = false;
      if (parent && /\S/.test(node.data)) {
        const state = stateOf(parent);
        if (!state.hidden && inkShows(parent)) {
          range.selectNodeContents(node);
          seen = Array.from(range.getClientRects()).some((box) => showsEnough(intersect(box, state.clip)));
          range.collapse(true);
        }
      }
      seenTexts.set(node, seen);
      return seen;
    };
    // Whether an element's own box (a picture, a field) shows to the user.
    const boxSeen = (element) => {
      if (elementHidden(element)) return false;
      const parent = parentOf(element);
      const above = parent ? stateOf(parent) : root;
      const style = styleOf(element);
      const base = style.position === 'fixed' ? above.fixed : style.position === 'absolute' ? above.positioned : above.clip;
      const cut = ownClip(element, style, style.position, style.clipPath);
      return showsEnough(intersect(element.getBoundingClientRect(), intersect(base, cut)));
    };
    // The nearest ancestor that lays out as a block: text in two of them
    // reads as two words.
    const blocks = new Map();
    const blockOf = (node) => {
      for (let element = node.parentElement; element; element = element.parentElement) {
        if (blocks.has(element)) return blocks.get(element);
        const display = styleOf(element).display;
        if (!display.startsWith('inline') && display !== 'contents') {
          blocks.set(element, element);
          return element;
        }
      }
      return null;
    };
    // The text of an element that shows to the user, in document order; once
    // past `limit` characters it stops there.
    const seenText = (element, limit = Infinity) => {
      if (!element || elementHidden(element)) return '';
      const parts = [];
      let block;
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
        acceptNode: (node) => {
          if (node.nodeType === Node.TEXT_NODE) return textSeen(node) ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP;
          const tag = node.tagName.toLowerCase();
          if (tag === 'br') parts.push(' ');
          if (tag === 'script' || tag === 'style' || tag === 'template' || elementHidden(node)) {
            return NodeFilter.FILTER_REJECT;
          }
          return NodeFilter.FILTER_SKIP;
        },
      });
      let length = 0;
      for (let node = walker.nextNode(); node && length <= limit; node = walker.nextNode()) {
        const inBlock = blockOf(node);
        if (block !== undefined && inBlock !== block) parts.push(' ');
        block = inBlock;
        parts.push(node.data);
        length += node.data.length;
      }
      return clean(parts.join(''));
    };
    return { elementHidden, textSeen, boxSeen, seenText, parentOf };
  };
  const sight = pageSight();
