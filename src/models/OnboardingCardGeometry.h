#pragma once

namespace orvane {

// The size of the first-run setup card for the area it is centred on, in
// points. The card keeps a minimum size, so on a small window it reaches past
// the edges, equally on both sides.
struct OnboardingCardSize {
    double width = 0;
    double height = 0;
    // The left column; the preview column takes the rest. 0 on the account card.
    double setupRailWidth = 0;

    friend bool operator==(const OnboardingCardSize&, const OnboardingCardSize&) = default;
};

namespace OnboardingCardGeometry {

// The two-column card of the import and Space steps.
OnboardingCardSize setupCard(double areaWidth, double areaHeight);
// The setup card's left column for a card of that width.
double setupRailWidth(double cardWidth);
// The single-column card of the account step.
OnboardingCardSize accountCard(double areaWidth, double areaHeight);
// The card's left or top edge in the area: centred, negative when it overhangs.
inline double centredOrigin(double areaExtent, double cardExtent) {
    return (areaExtent - cardExtent) / 2;
}

} // namespace OnboardingCardGeometry
} // namespace orvane
