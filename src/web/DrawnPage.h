#pragma once

#include <gtk/gtk.h>

namespace orvane::DrawnPage {

// Whether `view`, a web view child of `parent`, has drawn its page opaque
// over the whole of `area` (in the parent's coordinates): then nothing
// under that area shows. Asked while the window draws; the view's picture
// is the one the frame uses, which GTK keeps for the parent's own turn.
bool covers(GtkWidget* parent, GtkWidget* view, const graphene_rect_t& area);

// The picture of `child` as the frame draws it within `parent`, placed there:
// the node GTK keeps of it for the parent's own turn. A new reference, or none.
GskRenderNode* pictureOf(GtkWidget* parent, GtkWidget* child);

// Whether a drawn node paints every point of `area` opaque. A texture or a
// cairo drawing is taken for opaque: asked of the pictures of web views
// whose background is opaque only, which the engine draws as one or the
// other once it has drawn its page.
bool nodeCovers(GskRenderNode* node, const graphene_rect_t& area);

} // namespace orvane::DrawnPage
