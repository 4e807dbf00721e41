// Shared by the page-reading scripts, which are wrapped together with it.
// The values of password, hidden and payment-card fields are never read.
  const clean = (text) => (text || '').replace(/\s+/g, ' ').trim();
  const isSecretField = (element) => {
    if (!(element instanceof HTMLInputElement)) return false;
    const type = (element.getAttribute('type') || '').toLowerCase();
    if (type === 'password' || type === 'hidden') return true;
    const autocomplete = (element.getAttribute('autocomplete') || '').toLowerCase();
    if (/(^|\s)cc-/.test(autocomplete)) return true;
    const names = [element.name, element.id, element.getAttribute('aria-label'), element.placeholder]
      .map((value) => (value || '').toLowerCase()).join(' ');
    return /(card|cc)[\s_-]?(num|number|no\b)|cardnumber|\bcvc\b|\bcvv\b|\bcsc\b|security[\s_-]?code/.test(names);
  };
