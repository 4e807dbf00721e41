#pragma once

#include <optional>

namespace orvane {

// The mini player's seek bar arithmetic: how far the fill reaches and which
// time a point on the bar stands for.
namespace MiniPlayerProgress {

// Greater than 0 and finite; without it the bar neither fills nor seeks.
bool isUsableDuration(double duration);
// 0...1: the picked time while there is one, else the reported time.
double progress(double currentTime, std::optional<double> scrubbedTime, double duration);
// The time at x on a bar of the given width, clamped to the ends; nothing
// without a usable duration or width.
std::optional<double> seekTime(double x, double width, double duration);

} // namespace MiniPlayerProgress

// A critically damped to underdamped spring from 0 to 1, as the mini player's
// morphs move: `response` is the period in seconds of the undamped spring.
struct MiniPlayerSpring {
    double response = 0.4;
    double dampingFraction = 0.86;

    double value(double elapsedSeconds) const;
    // The moment the motion counts as done: its remaining swing stays under a thousandth.
    double settlingSeconds() const;
};

} // namespace orvane
