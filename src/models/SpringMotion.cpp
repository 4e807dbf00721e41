/*
 * Evaluates the closed-form solution of a damped spring released from rest, so a progress value
 * depends only on the time and the four fields.
 */
#include "models/SpringMotion.h"

#include <cmath>

namespace orvane {

double SpringMotion::progress(double t) const {
    if (t <= 0)
        return 0;
    // Also keeps the divisions and square roots below defined for a zero or negative mass or
    // stiffness.
    if (isFinished(t) || mass <= 0 || stiffness <= 0)
        return 1;
    // x'' = -(k/m)(x - 1) - (c/m)x', x(0) = 0, x'(0) = 0.
    const double omega = std::sqrt(stiffness / mass);
    // The default fields give 45 / (2 * sqrt(500)), about 1.006, so they take the overdamped
    // branch.
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    double offset; // distance left, 1 at the start
    // Close to 1 the other two branches would divide by a root near zero.
    if (std::abs(zeta - 1) < 1e-9) {
        offset = (1 + omega * t) * std::exp(-omega * t);
    } else if (zeta > 1) {
        const double root = std::sqrt(zeta * zeta - 1);
        const double r1 = -omega * (zeta - root);
        const double r2 = -omega * (zeta + root);
        offset = (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
    } else {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        offset = std::exp(-zeta * omega * t) *
                 (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    }
    return 1 - offset;
}

} // namespace orvane
