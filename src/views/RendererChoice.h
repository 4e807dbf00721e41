#pragma once

namespace orvane::views {

// GTK's GL renderer on a software GL driver emulates a GPU on the processor:
// each frame is drawn whole and each new shader compiled first, which takes
// the main loop away from a loading page for its first second and holds
// about a hundred megabytes. There GTK's cairo renderer draws only what
// changed. A renderer or GL setting chosen through GSK_RENDERER or GDK_DEBUG
// is left alone.

// Before GTK opens the display: when the last start found a software driver
// on the same display and devices, or there is no graphics device at all,
// GTK's GL is left off as well (opening it takes longer than anything else in
// GTK's start) and cairo draws.
void chooseRendererFromLastStart();

// Once GTK has opened the display: GDK_DEBUG goes back to what the user set,
// so the programs we start do not inherit our choice.
void restoreEnvironmentAfterDisplayOpened();

// Before the first window is realized, unless the last start decided: asks
// GL for its driver, chooses cairo on a software one and keeps what it found
// for the next start. Only the first call looks.
void preferCairoRendererOnSoftwareGL();

} // namespace orvane::views
