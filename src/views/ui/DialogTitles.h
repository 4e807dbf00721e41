#pragma once

namespace orvane::views {

// A message dialog made without a title has an empty title bar, and a
// screen reader announces it as a nameless dialog. From the first call on,
// every message dialog without a title of its own takes its message as its
// title as it is realized.
void titleMessageDialogsByTheirMessage();

} // namespace orvane::views
