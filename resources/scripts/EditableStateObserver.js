// Runs in every frame, in the program's own script world. Keeps the frame's
// answer to "does this page hold typed input that would be lost?" and tells
// the browser whenever it changes, so pages are never unloaded over it.
(() => {
  if (window.__orvaneHasUnsavedInput) return;
  const ignoredTypes = new Set(['hidden', 'submit', 'button', 'image', 'reset']);

  const fieldChanged = (field) => {
    if (field instanceof HTMLInputElement) {
      const type = (field.type || '').toLowerCase();
      if (ignoredTypes.has(type)) return false;
      if (type === 'checkbox' || type === 'radio') return field.checked !== field.defaultChecked;
      if (type === 'file') return field.files && field.files.length > 0;
      return field.value !== field.defaultValue;
    }
    if (field instanceof HTMLTextAreaElement) return field.value !== field.defaultValue;
    if (field instanceof HTMLSelectElement) {
      return Array.from(field.options).some((option) => option.selected !== option.defaultSelected) &&
        !(field.selectedIndex === 0 && !Array.from(field.options).some((option) => option.defaultSelected));
    }
    return false;
  };

  const editableHasText = (element) => (element.textContent || '').trim().length > 0;

  const hasUnsavedInput = () => {
    for (const field of document.querySelectorAll('input, textarea, select')) {
      if (fieldChanged(field)) return true;
    }
    for (const element of document.querySelectorAll('[contenteditable]')) {
      const value = (element.getAttribute('contenteditable') || '').toLowerCase();
      if (value !== 'false' && element.isContentEditable && editableHasText(element)) return true;
    }
    if ((document.designMode || '').toLowerCase() === 'on' && document.body && editableHasText(document.body)) {
      return true;
    }
    return false;
  };
  Object.defineProperty(window, '__orvaneHasUnsavedInput', { value: hasUnsavedInput });

  const frame = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let reported = false;
  const post = (dirty) => {
    try {
      orvanePostMessage('orvaneEditableState', { frame, dirty });
    } catch (error) {}
  };
  const report = () => {
    const dirty = hasUnsavedInput();
    if (dirty === reported) return;
    reported = dirty;
    post(dirty);
  };
  let pending = false;
  const scheduleReport = () => {
    if (pending) return;
    pending = true;
    setTimeout(() => { pending = false; report(); }, 50);
  };
  for (const name of ['input', 'change', 'reset', 'keyup', 'paste', 'cut', 'drop']) {
    document.addEventListener(name, scheduleReport, true);
  }
  window.addEventListener('pagehide', () => { if (reported) { reported = false; post(false); } });
})();
