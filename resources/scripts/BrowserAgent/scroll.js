// Scrolls the main frame's page by most of a screen, as a JSON text of
// { ok, message }. Runs as the body of an async function in the agent's own
// script world, with `snapshotID` and `direction` ("up" or "down"); the
// snapshot must still be the page's latest.
const answer = (ok, message) => JSON.stringify({ ok, message });
const snapshot = globalThis.__orvaneAgentSnapshot;
if (!snapshot) return answer(false, 'The page changed since it was inspected.');
if (snapshot.id !== snapshotID) return answer(false, 'That action refers to an earlier page inspection.');
if (direction !== 'up' && direction !== 'down') return answer(false, 'A page scrolls up or down.');
const scroller = document.scrollingElement || document.documentElement;
const before = scroller.scrollTop;
const step = Math.max(40, Math.round((window.innerHeight || scroller.clientHeight || 600) * 0.8));
scroller.scrollBy({ top: direction === 'down' ? step : -step, behavior: 'instant' });
if (scroller.scrollTop === before) {
  return answer(false, direction === 'down' ? 'The page is already at its end.' : 'The page is already at its top.');
}
return answer(true, direction === 'down' ? 'Scrolled down.' : 'Scrolled up.');
