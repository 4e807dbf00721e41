#pragma once

#include <string_view>

namespace orvane {

// Whether an OpenGL renderer name (GL_RENDERER) is a driver that draws on the
// processor (Mesa's llvmpipe, softpipe or swrast) rather than on a GPU.
bool isSoftwareRasterizer(std::string_view glRenderer);

} // namespace orvane
