#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace orvane {

// A page image (snapshot, capture); empty when there is none. Copies share the pixbuf.
using Image = std::shared_ptr<GdkPixbuf>;

// Takes over one reference of the pixbuf (null gives an empty image).
inline Image adoptImage(GdkPixbuf* pixbuf) {
    return pixbuf ? Image(pixbuf, [](GdkPixbuf* p) { g_object_unref(p); }) : Image();
}

} // namespace orvane
