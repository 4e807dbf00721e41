// Which GL drivers draw on the processor: there the window draws with cairo.

#include "models/SoftwareRasterizer.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(SoftwareRasterizer, OnlyMesasSoftwareDriversCount) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (ANGLE (Intel, Mesa Intel(R) Xe Graphics))", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSoftwareRasterizer(c.renderer), c.software) << c.renderer;
}
