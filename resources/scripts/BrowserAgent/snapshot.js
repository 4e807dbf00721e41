// The controls on screen in the main frame's document, as a JSON text of
// { ref, kind, label, url?, disabled, selected, sensitive, options }.
// Runs as the body of an async function in the agent's own script world,
// after PageReadingHelpers.js, with `snapshotID`. Controls and their labels
// are what a user can see (see `sight`), with the controls' own names. Only
// the latest snapshot's refs are kept, here in the world's own globals: the
// page's scripts cannot see them, and a new document starts with none.
// Frames are left out; the agent acts on the main page only.
//
// Sensitive, so the user confirms before the agent touches them: password,
// one-time-code and payment-card fields, buttons that submit a form holding
// any of them, and buttons or links whose label reads as buying, paying or
// deleting.
// Field values are never read.
const agent = {};
agent.clean = clean;
agent.pageSight = pageSight;
agent.cut = (text) => (text.length > 200 ? text.slice(0, 200) : text);
agent.textTypes = new Set(['', 'text', 'search', 'email', 'url', 'tel', 'number', 'password', 'date',
  'datetime-local', 'month', 'week', 'time']);
agent.buttonTypes = new Set(['button', 'submit', 'reset', 'image']);

agent.kindOf = (element) => {
  const role = (element.getAttribute('role') || '').toLowerCase();
  const tag = element.tagName.toLowerCase();
  if (tag === 'a' && element.hasAttribute('href')) return 'link';
  if (tag === 'button' || role === 'button') return 'button';
  if (tag === 'select' || ['checkbox', 'radio', 'switch', 'tab', 'option'].includes(role)) return 'choice';
  if (tag === 'textarea' || ['textbox', 'searchbox', 'combobox'].includes(role) || element.isContentEditable) {
    return 'field';
  }
  if (tag === 'input') {
    const type = (element.getAttribute('type') || '').toLowerCase();
    if (agent.buttonTypes.has(type)) return 'button';
    if (type === 'checkbox' || type === 'radio') return 'choice';
    if (agent.textTypes.has(type)) return 'field';
    return null;
  }
  if (role === 'link') return 'link';
  return null;
};

agent.isVisible = (element) => {
  if (!(element instanceof HTMLElement)) return false;
  for (let node = element; node; node = sight.parentOf(node)) {
    if (node.hasAttribute('hidden') || node.getAttribute('aria-hidden') === 'true') return false;
  }
  const box = element.getBoundingClientRect();
  if (box.width < 2 || box.height < 2) return false;
  const width = window.innerWidth || document.documentElement.clientWidth || 0;
  const height = window.innerHeight || document.documentElement.clientHeight || 0;
  if (box.bottom < 0 || box.right < 0 || box.top > height || box.left > width) return false;
  return sight.boxSeen(element);
};

// With the page read afresh when it may have moved since the snapshot.
agent.labelOf = (element, kind, seeing = sight) => {
  const shown = (node) => seeing.seenText(node, 400);
  const candidates = [element.getAttribute('aria-label')];
  const labelledBy = (element.getAttribute('aria-labelledby') || '').split(' ').filter(Boolean);
  // Ids name elements of the element's own tree, a shadow tree's too.
  const tree = element.getRootNode();
  const lookup = tree instanceof ShadowRoot ? tree : document;
  candidates.push(labelledBy.map((id) => {
    const found = lookup.getElementById(id);
    return found ? shown(found) : '';
  }).join(' '));
  if (element.labels && element.labels.length > 0) {
    candidates.push(Array.from(element.labels).map(shown).join(' '));
  }
  const tag = element.tagName.toLowerCase();
  const type = (element.getAttribute('type') || '').toLowerCase();
  if (tag === 'input' && agent.buttonTypes.has(type)) candidates.push(element.value || element.alt);
  // A field's or a list's own text would be its value or every option: not a label.
  if (kind !== 'field' && tag !== 'select') candidates.push(shown(element));
  candidates.push(element.getAttribute('placeholder'), element.getAttribute('title'), element.getAttribute('name'));
  candidates.push(Array.from(element.querySelectorAll('img[alt]')).map((image) => image.alt).join(' '));
  const label = agent.cut(candidates.map((value) => agent.clean(value)).find((value) => value) || '');
  // A name for assistive tools can belie what the control shows ("Add to
  // basket" on a button that reads "Delete account"): what it shows, when
  // that reads as consequential, is the name the user confirms.
  if (kind === 'button' || kind === 'link') {
    const own = agent.cut(agent.clean(tag === 'input' ? element.value || element.alt : shown(element)));
    if (own && agent.consequentialWords.test(own) && !agent.consequentialWords.test(label)) return own;
  }
  return label;
};

agent.isSecretField = isSecretField;
agent.consequentialWords = /\b(buy|purchase|pay|checkout|check out|place (your )?order|delete)\b/i;

agent.isSensitive = (element, kind, label) => {
  if (kind === 'field') return agent.isSecretField(element);
  if (kind !== 'button' && kind !== 'link') return false;
  if (agent.consequentialWords.test(label)) return true;
  // A button made of another element (role="button") belongs to the form around it.
  const form = kind === 'button' ? element.form || element.closest('form') : null;
  return !!form && Array.from(form.elements).some((field) => agent.isSecretField(field));
};

agent.isDisabled = (element) =>
  element.matches(':disabled') || element.getAttribute('aria-disabled') === 'true';

agent.isSelected = (element) => {
  if (element instanceof HTMLInputElement && (element.type === 'checkbox' || element.type === 'radio')) {
    return element.checked;
  }
  return ['aria-checked', 'aria-selected', 'aria-pressed'].some((name) => element.getAttribute(name) === 'true');
};

agent.describe = (element) => {
  const kind = agent.kindOf(element);
  if (!kind) return null;
  const label = agent.labelOf(element, kind);
  const url = kind === 'link' && typeof element.href === 'string' && element.href ? element.href : null;
  if (!label && !url) return null;
  const control = { kind, label: label || url, disabled: agent.isDisabled(element),
    selected: agent.isSelected(element), sensitive: agent.isSensitive(element, kind, label || url), options: [] };
  if (url) control.url = url;
  if (element instanceof HTMLSelectElement) {
    control.options = Array.from(element.options).map((option) => agent.cut(agent.clean(option.text)))
      .filter((text) => text);
  }
  return control;
};

const selector = ['a[href]', 'button', 'input', 'textarea', 'select', '[contenteditable=""]',
  '[contenteditable="true"]', '[role]'].join(', ');
// Unguessable per snapshot, so a ref from another snapshot never names an element here.
const token = Array.from(crypto.getRandomValues(new Uint8Array(4)), (byte) => byte.toString(16).padStart(2, '0'))
  .join('');
const refs = new Map();
const controls = [];
// In the order they are drawn, with what a component holds in its open
// shadow tree in its place.
function* candidates(root) {
  for (const element of root.querySelectorAll('*')) {
    if (element.matches(selector)) yield element;
    if (element.shadowRoot) yield* candidates(element.shadowRoot);
  }
}
for (const element of candidates(document)) {
  if (controls.length >= 150) break;
  if (!agent.isVisible(element)) continue;
  const control = agent.describe(element);
  if (!control) continue;
  const ref = token + '-' + (controls.length + 1);
  refs.set(ref, { element, kind: control.kind, label: control.label, url: control.url || null,
    sensitive: control.sensitive });
  controls.push(Object.assign({ ref }, control));
}
globalThis.__orvaneAgentSnapshot = { id: snapshotID, refs, agent };
return JSON.stringify(controls);
