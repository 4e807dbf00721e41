/*
 * Derives the handle's widget name and cursor from its edge and keeps that edge for the code that
 * handles the drag.
 */
#include "views/miniplayer/MiniPlayerResizeHandle.h"

#include "platform/Localization.h"

namespace orvane::views {

MiniPlayerResizeHandle::MiniPlayerResizeHandle(MiniPlayerResizeEdge edge)
    : Glib::ObjectBase("OrvaneMiniPlayerResizeHandle"), edge_(edge) {
    set_name("mini-player-resize-" + MiniPlayerResizeEdges::rawValue(edge));
    set_cursor(MiniPlayerResizeEdges::cursorName(edge));
    set_tooltip_text(tr("Resize"));
}

} // namespace orvane::views
