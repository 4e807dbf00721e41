/*
 * Converts between playback time and bar position, and evaluates the spring in closed form, so a
 * moment can be asked for without stepping through earlier ones. Unusable durations are turned
 * away before any division.
 */
#include "models/MiniPlayerProgress.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace MiniPlayerProgress {

bool isUsableDuration(double duration) {
    return duration > 0 && std::isfinite(duration);
}

double progress(double currentTime, std::optional<double> scrubbedTime, double duration) {
    const double time = scrubbedTime.value_or(currentTime);
    // A NaN time must stop here, because std::clamp would not turn it into a number.
    if (!isUsableDuration(duration) || !std::isfinite(time))
        return 0;
    return std::clamp(time / duration, 0.0, 1.0);
}

std::optional<double> seekTime(double x, double width, double duration) {
    if (!isUsableDuration(duration) || !(width > 0))
        return std::nullopt;
    // Clamping before multiplying makes x = 150 on a bar 100 wide give exactly the duration.
    return std::clamp(x / width, 0.0, 1.0) * duration;
}

} // namespace MiniPlayerProgress

double MiniPlayerSpring::value(double elapsedSeconds) const {
    if (elapsedSeconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
    const double zeta = std::max(dampingFraction, 0.0);
    const double decay = std::exp(-zeta * omega * elapsedSeconds);
    // This branch also keeps a damping of 1 away from the formula below, where damped would be 0
    // and divide.
    if (zeta >= 1)
        return 1 - decay * (1 + omega * elapsedSeconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * elapsedSeconds) +
                        zeta * omega / damped * std::sin(damped * elapsedSeconds));
}

double MiniPlayerSpring::settlingSeconds() const {
    const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
    // The floor is higher than in value(), because without damping the envelope would never
    // shrink.
    const double zeta = std::max(dampingFraction, 0.05);
    // The first moment the swing's envelope stays under a thousandth.
    auto envelope = [&](double t) {
        const double decay = std::exp(-zeta * omega * t);
        return zeta >= 1 ? decay * (1 + omega * t) : decay / std::sqrt(1 - zeta * zeta);
    };
    double t = 0;
    // Searches in millisecond steps and gives up at about 10 seconds, so a very slow spring still
    // gets an answer.
    while (envelope(t) >= 1e-3 && t < 10)
        t += 0.001;
    return t;
}

} // namespace orvane
