#include "models/SoftwareRasterizer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace orvane {

bool isSoftwareRasterizer(std::string_view glRenderer) {
    std::string name(glRenderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A GPU driver built on LLVM names it too ("AMD Radeon ... LLVM 15"), so
    // only the software drivers' own names count.
    constexpr std::array<std::string_view, 4> software{"llvmpipe", "softpipe", "swrast",
                                                       "software rasterizer"};
    return std::any_of(software.begin(), software.end(),
                       [&](std::string_view driver) { return name.find(driver) != std::string::npos; });
}

} // namespace orvane
