;
  // Follows "const prompt = <text>": types the text into the web app's prompt
  // box and sends it with the box's own form.
  const selectors = ['textarea', "[contenteditable='true']", "[role='textbox']"];
  const isVisible = (element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return box.width > 0 && box.height > 0 && style.visibility !== 'hidden' && style.display !== 'none';
  };
  const findBox = () => {
    for (const selector of selectors) {
      for (const element of document.querySelectorAll(selector)) {
        if (isVisible(element) && !element.closest("[aria-hidden='true']")) return element;
      }
    }
    return null;
  };
  const setText = (box) => {
    box.focus();
    if (box.isContentEditable) {
      const range = document.createRange();
      range.selectNodeContents(box);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      document.execCommand('insertText', false, prompt);
    } else {
      const descriptor = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(box), 'value');
      if (descriptor && descriptor.set) descriptor.set.call(box, prompt);
      else box.value = prompt;
    }
    box.dispatchEvent(new InputEvent('input', { bubbles: true, cancelable: true, data: prompt, inputType: 'insertText' }));
    box.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const isEnabled = (button) => !button.disabled && !(button.getAttribute('aria-disabled') || '');
  const submit = (box) => {
    const form = box.closest('form');
    if (form) {
      const buttons = form.querySelectorAll("button:not([type]), button[type='submit'], input[type='submit']");
      const button = Array.from(buttons).find(isEnabled);
      if (button) {
        button.click();
        return;
      }
    }
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }));
  };
  const deadline = Date.now() + 10000;
  return new Promise((resolve) => {
    const attempt = () => {
      const box = findBox();
      if (!box) {
        if (Date.now() >= deadline) resolve(false);
        else setTimeout(attempt, 250);
        return;
      }
      setText(box);
      setTimeout(() => {
        submit(box);
        resolve(true);
      }, 200);
    };
    attempt();
  });
})()
