#pragma once

namespace orvane {

// A damped spring from rest, as the Space pages settle with: how far along
// the way from start to end it is after some time. The motion is cut off at
// `duration`, where it lands on the end.
struct SpringMotion {
    double mass = 1;
    double stiffness = 500;
    double damping = 45;
    double duration = 0.2;

    // 0 at the start, 1 from `duration` on; may pass 1 before that when the
    // spring is underdamped.
    double progress(double seconds) const;
    bool isFinished(double seconds) const { return seconds >= duration; }
};

} // namespace orvane
