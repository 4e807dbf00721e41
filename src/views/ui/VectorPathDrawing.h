#pragma once

#include "models/VectorPath.h"

#include <cairomm/context.h>

namespace orvane::views {

// Replays a toolkit-free path onto a cairo context as its current path.
void appendPath(const Cairo::RefPtr<Cairo::Context>& cr, const VectorPath& path);

// A rounded rectangle as the context's current path.
void appendRoundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width,
                       double height, double radius);

} // namespace orvane::views
