#include "views/RendererChoice.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SoftwareRasterizer.h"

#include <epoxy/gl.h>
#include <gdk/gdk.h>
#include <glib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace orvane::views {

namespace {

// Before the display opened, from the last start's finding or the devices.
bool decidedBeforeDisplay = false;
std::optional<std::string> usersGdkDebug;

std::filesystem::path findingFile() {
    return Paths::cacheDirectory() / "software-gl";

} // namespace orvane::views

std::vector<std::string> graphicsDeviceNodes() {
    std::vector<std::string> nodes;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end;
         it.increment(error))
        nodes.push_back("dri/" + it->path().filename().string());
    for (const char* node : {"nvidiactl", "nvidia0"})
        if (std::filesystem::exists(std::filesystem::path("/dev") / node, error))
            nodes.emplace_back(node);
    return nodes;
}

std::string currentFingerprint() {
    return graphicsFingerprint([](const char* name) { return g_getenv(name); }, graphicsDeviceNodes());
}

// GTK's own GL flags in GDK_DEBUG ("gl-disable", "gl-glx"...) are the user's choice.
bool userChoseGL() {
    const char* debug = g_getenv("GDK_DEBUG");
    if (!debug)
        return false;
    GStrv flags = g_strsplit_set(debug, ",:; ", -1);
    bool chose = false;
    for (GStrv flag = flags; *flag && !chose; ++flag)
        chose = g_str_has_prefix(*flag, "gl-") || g_strcmp0(*flag, "all") == 0;
    g_strfreev(flags);
    return chose;
}

// The GL driver GTK would draw with; empty when there is no GL.
std::string glRendererName(GdkDisplay* display) {
    GLibError error;
    if (!gdk_display_prepare_gl(display, error.out())) {
        error.log(Log::Level::debug, "Rendering", "open GL");
        return {};
    }
    auto context = adoptGObject(gdk_display_create_gl_context(display, error.out()));
    if (!context) {
        error.log(Log::Level::debug, "Rendering", "make a GL context");
        return {};
    }
    std::string name;
    if (gdk_gl_context_realize(context.get(), error.out())) {
        gdk_gl_context_make_current(context.get());
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
            name = text;
        gdk_gl_context_clear_current();
    } else {
        error.log(Log::Level::debug, "Rendering", "realize a GL context");
    }
    return name;
}

// A software driver is kept with the fingerprint it was found under; anything
// else clears what an earlier start kept. Failing to write only costs the
// next start the question.
void keepFinding(bool software) {
    const auto file = findingFile();
    if (!software) {
        std::error_code error;
        std::filesystem::remove(file, error);
        return;
    }
    std::string reason;
    if (!Paths::ensureDirectory(file.parent_path(), &reason)) {
        Log::write(Log::Level::debug, "Rendering", "cannot keep the GL driver found: " + reason);
        return;
    }
    const std::string text = currentFingerprint() + "\n";
    GLibError error;
    if (!g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), error.out()))
        error.log(Log::Level::debug, "Rendering", "keep the GL driver found");
}

} // namespace

namespace {

bool lastStartFoundSoftwareGL() {
    gchar* contents = nullptr;
    gsize length = 0;
    GLibError error;
    if (!g_file_get_contents(findingFile().c_str(), &contents, &length, error.out())) {
        // None kept is the usual case: the last start found a hardware driver.
        if (!error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT))
            error.log(Log::Level::debug, "Rendering", "read the GL driver the last start found");
        return false;
    }
    std::string kept(contents, length);
    g_free(contents);
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r'))
        kept.pop_back();
    return kept == currentFingerprint();
}

} // namespace

void chooseRendererFromLastStart() {
    if (g_getenv("GSK_RENDERER") || userChoseGL())
        return;
    if (lastStartFoundSoftwareGL()) {
        Log::info("Rendering",
                  "drawing with cairo and without GL: the last start found a software GL driver");
    } else if (onlySoftwareGLIsPossible(graphicsDeviceNodes())) {
        // Nothing to ask GL about: a first start here spares opening it too.
        keepFinding(true);
        Log::info("Rendering", "drawing with cairo and without GL: there is no graphics device");
    } else {
        return;
    }
    decidedBeforeDisplay = true;
    const char* debug = g_getenv("GDK_DEBUG");
    if (debug)
        usersGdkDebug = debug;
    const std::string flags = debug && *debug ? std::string(debug) + ",gl-disable" : "gl-disable";
    g_setenv("GDK_DEBUG", flags.c_str(), TRUE);
    g_setenv("GSK_RENDERER", "cairo", TRUE);
}

void restoreEnvironmentAfterDisplayOpened() {
    if (!decidedBeforeDisplay)
        return;
    // GTK looks at GDK_DEBUG when GL is first asked for, and keeps the answer.
    if (GdkDisplay* display = gdk_display_get_default()) {
        GLibError error;
        if (gdk_display_prepare_gl(display, error.out()))
            Log::write(Log::Level::debug, "Rendering", "GTK opened GL although it was asked not to");
        else
            error.log(Log::Level::debug, "Rendering", "open GL (as asked)");
    }
    if (usersGdkDebug)
        g_setenv("GDK_DEBUG", usersGdkDebug->c_str(), TRUE);
    else
        g_unsetenv("GDK_DEBUG");
}

void preferCairoRendererOnSoftwareGL() {
    static bool chosen = false;
    if (std::exchange(chosen, true) || decidedBeforeDisplay || g_getenv("GSK_RENDERER"))
        return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    // Without GL, GTK picks the cairo renderer on its own.
    const bool software = isSoftwareRasterizer(glRendererName(display));
    if (software)
        g_setenv("GSK_RENDERER", "cairo", TRUE);
    if (!userChoseGL())
        keepFinding(software);
}

} // namespace orvane::views
