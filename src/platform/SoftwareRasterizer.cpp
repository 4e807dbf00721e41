#include "platform/SoftwareRasterizer.h"

#include <algorithm>
#include <array>
#include <glib.h>
#include <string>

namespace orvane {

bool isSoftwareRasterizer(std::string_view glRenderer) {
    std::string name(glRenderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    // A GPU driver built on LLVM names it too ("AMD Radeon ... LLVM 15"), so
    // only the software drivers' own names count.
    constexpr std::array<std::string_view, 4> software{"llvmpipe", "softpipe", "swrast",
                                                       "software rasterizer"};
    return std::any_of(software.begin(), software.end(),
                       [&](std::string_view driver) { return name.find(driver) != std::string::npos; });
}

bool onlySoftwareGLIsPossible(const std::vector<std::string>& deviceNodes) {
    return deviceNodes.empty();
}

std::string graphicsFingerprint(const std::function<const char*(const char*)>& variable,
                                std::vector<std::string> deviceNodes) {
    // The display and backend, and the variables Mesa and the GL vendor
    // library read to pick or force a driver.
    constexpr std::array<const char*, 9> names{"GDK_BACKEND",
                                               "WAYLAND_DISPLAY",
                                               "DISPLAY",
                                               "LIBGL_ALWAYS_SOFTWARE",
                                               "GALLIUM_DRIVER",
                                               "MESA_LOADER_DRIVER_OVERRIDE",
                                               "__GLX_VENDOR_LIBRARY_NAME",
                                               "__EGL_VENDOR_LIBRARY_FILENAMES",
                                               "LIBGL_DRIVERS_PATH"};
    std::string line;
    for (const char* name : names) {
        const char* value = variable(name);
        line += name;
        line += '=';
        line += value ? value : "";
        line += ';';
    }
    std::sort(deviceNodes.begin(), deviceNodes.end());
    line += "devices=";
    for (const auto& node : deviceNodes) {
        line += node;
        line += ',';
    }
    // One line, whatever the values hold.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

} // namespace orvane
