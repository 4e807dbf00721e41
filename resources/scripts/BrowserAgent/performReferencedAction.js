// Performs one agent action on an element of the latest snapshot, as a JSON
// text of { ok, message }. Runs as the body of an async function in the
// agent's own script world, with `snapshotID`, `ref`, `expectedLabel`,
// `expectedKind`, `kind` ("navigate", "click", "select", "fill") and `value`.
// The element must still be the one the snapshot described: same snapshot,
// same kind, same label, and for a link the same destination.
const answer = (ok, message) => JSON.stringify({ ok, message });
const snapshot = globalThis.__orvaneAgentSnapshot;
if (!snapshot) return answer(false, 'The page changed since it was inspected.');
if (snapshot.id !== snapshotID) return answer(false, 'That action refers to an earlier page inspection.');
const entry = snapshot.refs.get(ref);
if (!entry) return answer(false, 'That control was not part of the latest page inspection.');
const agent = snapshot.agent;
const element = entry.element;
// Why the control is no longer the one the snapshot described, if it is not.
const changed = () => {
  if (!element.isConnected) return 'That control is no longer on the page.';
  if (entry.kind !== expectedKind || agent.kindOf(element) !== expectedKind) {
    return 'That control is not a ' + expectedKind + '.';
  }
  const sight = agent.pageSight();
  const label = agent.labelOf(element, entry.kind, sight);
  const currentURL = entry.kind === 'link' && typeof element.href === 'string' && element.href ? element.href : null;
  if (currentURL !== entry.url) return 'That link now leads somewhere else.';
  const expected = kind === 'navigate' ? entry.url : entry.label;
  if (expected !== expectedLabel || (label || currentURL) !== entry.label) {
    return 'That control no longer reads as it did.';
  }
  if (agent.isDisabled(element)) return '"' + entry.label + '" is disabled.';
  // Turned into a step that needs the user's confirmation, which it did not get.
  if (!entry.sensitive && agent.isSensitive(element, entry.kind, entry.label)) {
    return 'That control changed since it was inspected.';
  }
  return null;
};
const before = changed();
if (before) return answer(false, before);

// The page hears the scroll and the focus at once, and may change the
// control on them: it is checked again just before it is used.
element.scrollIntoView({ block: 'center', inline: 'nearest' });
if (typeof element.focus === 'function') element.focus({ preventScroll: true });
const after = changed();
if (after) return answer(false, after);
const notify = (target) => {
  target.dispatchEvent(new Event('input', { bubbles: true }));
  target.dispatchEvent(new Event('change', { bubbles: true }));
};
const matches = (a, b) => agent.clean(a).toLocaleLowerCase() === agent.clean(b).toLocaleLowerCase();

if (kind === 'navigate' || kind === 'click') {
  if (entry.kind === 'field') return answer(false, 'A field cannot be clicked.');
  element.click();
  return answer(true, (kind === 'navigate' ? 'Opened "' : 'Clicked "') + entry.label + '".');
}
if (kind === 'select') {
  if (entry.kind !== 'choice') return answer(false, 'Only a choice can be selected.');
  if (element instanceof HTMLSelectElement) {
    if (value === '') return answer(true, 'Selected "' + entry.label + '".');
    // By the text the user sees first: an earlier option's hidden value may
    // read as another option's text.
    const options = Array.from(element.options);
    const option = options.find((item) => matches(item.text, value)) ||
      options.find((item) => matches(item.value, value));
    if (!option) return answer(false, 'No option "' + value + '" in "' + entry.label + '".');
    if (option.disabled) return answer(false, 'The option "' + agent.clean(option.text) + '" is disabled.');
    element.value = option.value;
    notify(element);
    return answer(true, 'Selected "' + agent.clean(option.text) + '" in "' + entry.label + '".');
  }
  if (value !== '' && !matches(entry.label, value)) {
    return answer(false, '"' + entry.label + '" has no option "' + value + '".');
  }
  if (!agent.isSelected(element)) element.click();
  return answer(true, 'Selected "' + entry.label + '".');
}
if (kind === 'fill') {
  if (entry.kind !== 'field') return answer(false, 'Only a field can be filled.');
  if (element.readOnly) return answer(false, '"' + entry.label + '" cannot be changed.');
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
    // Text set by a script skips what typing would meet: a length limit, and
    // a number or date field that drops what is not one. Such text is
    // refused, and the field keeps what it held.
    if (element.maxLength >= 0 && value.length > element.maxLength) {
      return answer(false, '"' + entry.label + '" takes at most ' + element.maxLength + ' characters.');
    }
    if (element instanceof HTMLInputElement && value.trim() !== '') {
      const trial = document.createElement('input');
      trial.type = element.type;
      trial.value = value;
      if (trial.value === '') {
        const wanted = { number: 'a number', date: 'a date', time: 'a time', month: 'a month',
          week: 'a week', 'datetime-local': 'a date and time' }[element.type] || 'other text';
        return answer(false, '"' + entry.label + '" takes ' + wanted + ', which that text is not.');
      }
    }
    element.value = value;
  } else {
    element.textContent = value;
  }
  notify(element);
  return answer(true, 'Entered text in "' + entry.label + '".');
}
return answer(false, 'Orvane cannot perform "' + kind + '" on a page control.');
