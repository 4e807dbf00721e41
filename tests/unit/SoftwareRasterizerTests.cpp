// Which GL drivers draw on the processor: there the window draws with cairo.

#include "platform/SoftwareRasterizer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace orvane;

// The names have to be told apart by the driver's own words. "LLVM" appears in both the llvmpipe
// and the AMD string, and "Mesa" in both the swrast and the Intel one, so neither word may decide.
// An empty name counts as hardware.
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

// Only an empty device list proves software drawing. A single node of either kind, DRI or NVIDIA,
// leaves the question open, so the answer is false.
TEST(SoftwareRasterizer, OnlyAMachineWithoutGraphicsDevicesIsKnownToDrawInSoftware) {
    EXPECT_TRUE(onlySoftwareGLIsPossible({}));
    EXPECT_FALSE(onlySoftwareGLIsPossible({"dri/renderD128"}));
    EXPECT_FALSE(onlySoftwareGLIsPossible({"nvidiactl", "nvidia0"}));
}

// What one start found about the GL driver is kept under this line: it has to
// change whenever the driver a start gets may change, and only then.
TEST(SoftwareRasterizer, TheGraphicsFingerprintFollowsTheDisplayDevicesAndDriverSettings) {
    using Variables = std::map<std::string, std::string>;
    auto fingerprint = [](const Variables& variables, std::vector<std::string> nodes) {
        return graphicsFingerprint(
            [&](const char* name) {
                // Imitates getenv, with a null pointer for an unset variable. The returned text
                // belongs to the map, which outlives the call.
                auto found = variables.find(name);
                return found == variables.end() ? static_cast<const char*>(nullptr) : found->second.c_str();
            },
            std::move(nodes));
    };
    const Variables x11{{"DISPLAY", ":99"}};
    const auto base = fingerprint(x11, {"dri/card0", "dri/renderD128"});

    // Directory listings come in no fixed order, so the nodes must not influence the result by
    // their position.
    EXPECT_EQ(fingerprint(x11, {"dri/renderD128", "dri/card0"}), base) << "the order of the nodes";
    EXPECT_EQ(fingerprint({{"DISPLAY", ":99"}, {"HOME", "/elsewhere"}}, {"dri/card0", "dri/renderD128"}),
              base)
        << "a variable that picks no driver";

    // Each entry differs from the base in one respect: another display, one added variable, one
    // node fewer or one more.
    const std::pair<Variables, std::vector<std::string>> changes[] = {
        {{{"DISPLAY", ":0"}}, {"dri/card0", "dri/renderD128"}},
        {{{"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {"dri/card0", "dri/renderD128"}},
        {{{"DISPLAY", ":99"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, {"dri/card0", "dri/renderD128"}},
        {x11, {"dri/card0"}},
        {x11, {"dri/card0", "dri/renderD128", "nvidiactl"}},
    };
    for (const auto& [variables, nodes] : changes)
        EXPECT_NE(fingerprint(variables, nodes), base) << fingerprint(variables, nodes);

    // The display value contains a line break, which would split the stored line if copied
    // unchanged.
    EXPECT_EQ(fingerprint({{"DISPLAY", ":1\nx"}}, {}).find('\n'), std::string::npos) << "kept as one line";
}
