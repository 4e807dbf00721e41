// The spring the Space pages settle with.

#include "models/SpringMotion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;

TEST(SpringMotionTest, SettlesFromRestAndLandsAtItsDuration) {
    const SpringMotion pages;
    struct Case {
        double seconds;
        double progress;
    };
    // Stiffness 500 and damping 45 are just past critical: no overshoot.
    const Case cases[] = {{-1, 0},         {0, 0},           {0.05, 0.30662}, {0.1, 0.65166},
                          {0.15, 0.84514}, {0.199, 0.93421}, {0.2, 1},        {3, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(pages.progress(c.seconds), c.progress, 1e-4) << c.seconds;
    double last = 0;
    for (double t = 0; t < 0.2; t += 0.004) {
        EXPECT_GE(pages.progress(t), last) << t;
        last = pages.progress(t);
    }

    // Other dampings: critical, and a loose spring that swings past the end.
    const SpringMotion critical{1, 100, 20, 1};
    EXPECT_NEAR(critical.progress(0.1), 1 - 2 * std::exp(-1.0), 1e-9);
    const SpringMotion loose{1, 100, 2, 1};
    EXPECT_NEAR(loose.progress(0.1), 0.43103, 1e-4);
    EXPECT_GT(loose.progress(0.3), 1);
}
