#pragma once

namespace orvane {

// GTK's GL renderer on a software GL driver emulates a GPU on the processor:
// each frame is drawn whole and each new shader compiled first, which takes
// the main loop away from a loading page for its first second and holds
// about a hundred megabytes. There GTK's cairo renderer draws only what
// changed. Called before the first window is realized; only the first call
// looks, and a renderer chosen through GSK_RENDERER is left alone.
void preferCairoRendererOnSoftwareGL();

} // namespace orvane
