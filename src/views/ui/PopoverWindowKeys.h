#pragma once

namespace orvane::views {

// A popover has its own keyboard focus, so the window's shortcuts never see
// the keys pressed while it is open. From the first call on, every popover
// hands a shortcut press on to its window; when the window takes it, the
// popover closes, as menus do in other browsers. Text-editing chords stay
// with the popover.
void passShortcutsThroughPopovers();

} // namespace orvane::views
