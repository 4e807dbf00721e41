#include "views/RendererChoice.h"

#include "models/SoftwareRasterizer.h"

#include <epoxy/gl.h>
#include <gdk/gdk.h>
#include <glib.h>

#include <string>
#include <utility>

namespace orvane {

namespace {

// The GL driver GTK would draw with; empty when there is no GL.
std::string glRendererName(GdkDisplay* display) {
    GError* error = nullptr;
    if (!gdk_display_prepare_gl(display, &error)) {
        g_clear_error(&error);
        return {};
    }
    GdkGLContext* context = gdk_display_create_gl_context(display, &error);
    if (!context) {
        g_clear_error(&error);
        return {};
    }
    std::string name;
    if (gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
            name = text;
        gdk_gl_context_clear_current();
    } else {
        g_clear_error(&error);
    }
    g_object_unref(context);
    return name;
}

} // namespace

void preferCairoRendererOnSoftwareGL() {
    static bool chosen = false;
    if (std::exchange(chosen, true) || g_getenv("GSK_RENDERER"))
        return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    // Without GL, GTK picks the cairo renderer on its own.
    if (isSoftwareRasterizer(glRendererName(display)))
        g_setenv("GSK_RENDERER", "cairo", TRUE);
}

} // namespace orvane
