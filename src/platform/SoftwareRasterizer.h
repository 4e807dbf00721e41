#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Whether an OpenGL renderer name (GL_RENDERER) is a driver that draws on the
// processor (Mesa's llvmpipe, softpipe or swrast) rather than on a GPU.
bool isSoftwareRasterizer(std::string_view glRenderer);

// Whether GL can only be drawn on the processor here, known without asking
// GL: with no graphics device node to open (no DRI node, no NVIDIA node),
// Mesa has nothing but its software drivers.
bool onlySoftwareGLIsPossible(const std::vector<std::string>& deviceNodes);

// What decides which GL driver a start gets, as one line of text: the display
// it draws on, the graphics device nodes present and the settings that force
// a driver. What one start found about the driver holds for the next while
// this line stays the same. `variable` reads the environment; `deviceNodes`
// are the names of the graphics device nodes, in any order.
std::string graphicsFingerprint(const std::function<const char*(const char*)>& variable,
                                std::vector<std::string> deviceNodes);

} // namespace orvane
