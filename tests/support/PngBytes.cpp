/*
 * Draws an image in memory with an alpha channel and encodes it as PNG.
 */
#include "support/PngBytes.h"

#include "platform/GObjectRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <random>

namespace orvane::testing {

std::string pngBytes(int width, int height, bool noisy) {
    auto pixbuf = adoptGObject(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), 0xCC3366FF);
    if (noisy) {
        // The fixed seed yields the same pixels on each run, so the noisy image stays
        // reproducible.
        std::mt19937 random(7);
        guint length = 0;
        guchar* pixels = gdk_pixbuf_get_pixels_with_length(pixbuf.get(), &length);
        for (guint i = 0; i < length; ++i)
            pixels[i] = static_cast<guchar>(random());
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr);
    GLibString owned(buffer);
    // The size is passed because PNG data contains zero bytes, which would end a C string early.
    return std::string(buffer, size);
}

} // namespace orvane::testing
