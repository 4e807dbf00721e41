/*
 * Sizes the first-run cards by taking 64 points off the area and holding each side between fixed
 * limits. The lower limits apply even when the area is smaller than the card.
 */
#include "models/OnboardingCardGeometry.h"

#include <algorithm>

namespace orvane::OnboardingCardGeometry {
namespace {

constexpr double margin = 64;

// Raised to the lower bound first, then lowered to the upper one.
double bounded(double value, double lower, double upper) {
    return std::min(std::max(value, lower), upper);
}

} // namespace

OnboardingCardSize setupCard(double areaWidth, double areaHeight) {
    OnboardingCardSize size;
    size.width = bounded(areaWidth - margin, 720, 1080);
    size.height = bounded(areaHeight - margin, 480, 680);
    // Follows the bounded width, not the area: an area 1000 wide gives a card of 936 and a rail of
    // 374.4.
    size.setupRailWidth = setupRailWidth(size.width);
    return size;
}

double setupRailWidth(double cardWidth) {
    return bounded(cardWidth * 0.4, 330, 430);
}

OnboardingCardSize accountCard(double areaWidth, double areaHeight) {
    OnboardingCardSize size;
    size.width = bounded(areaWidth - margin, 440, 560);
    size.height = bounded(areaHeight - margin, 500, 580);
    return size;
}

} // namespace orvane::OnboardingCardGeometry
