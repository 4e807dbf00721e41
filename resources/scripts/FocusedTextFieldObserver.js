// Runs in every frame, in the program's own script world. Tells the browser
// whether the focused element of the page takes typed text, so the window
// leaves text-editing keys (Ctrl with an arrow, copy, undo) to it.
(() => {
  if (window.__orvaneWatchesFocusedTextField) return;
  Object.defineProperty(window, '__orvaneWatchesFocusedTextField', { value: true });
  const nonTextTypes = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio',
    'range', 'reset', 'submit']);
  const takesText = (element) => {
    if (!element) return false;
    if (element instanceof HTMLInputElement) {
      return !nonTextTypes.has((element.type || '').toLowerCase()) && !element.readOnly && !element.disabled;
    }
    if (element instanceof HTMLTextAreaElement) return !element.readOnly && !element.disabled;
    return element.isContentEditable === true;
  };
  const post = (editing) => {
    try {
      orvanePostMessage('orvaneFocusedTextField', { editing });
    } catch (error) {}
  };
  document.addEventListener('focusin', (event) => post(takesText(event.target)), true);
  document.addEventListener('focusout', () => post(false), true);
  window.addEventListener('pagehide', () => post(false));
})();
