/*
 * Does the arithmetic for the theme controls and backdrop: a colour field with dots, a texture
 * dial, a wave slider, a dot pattern and glows. Nothing here keeps state. Dot positions are
 * fractions of the field around a centre of 0.5, 0.5, and colours map to them by hue as angle and
 * saturation as distance. The dial and slider functions turn points into values and values into
 * points.
 */
#include "models/SpaceThemeGeometry.h"

#include "models/SpaceThemePalette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace {

// A fraction of the field's side; 0.5 minus and plus 0.42 gives the 0.08 and 0.92 limits of
// clampCoordinate.
constexpr double discRadius = 0.42;
constexpr double twoPi = 2 * std::numbers::pi;

double clampCoordinate(double value) {
    // Tested first because NaN would pass through the min and max below.
    if (std::isnan(value))
        return 0.08;
    return std::min(std::max(value, 0.08), 0.92);
}

ThemeDotPosition onRay(double angle, double radius) {
    return ThemeDotPosition{0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle)}
        .clampedToUnitCircle();
}

// NaN becomes 0 because textureStep casts its result to int, which is undefined for NaN.
double unitOr0(double value) {
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

// Pulls an outside point straight toward the centre, which keeps its angle and so its hue: 1.0,
// 0.5 becomes 0.92, 0.5.
ThemeDotPosition ThemeDotPosition::clampedToUnitCircle() const {
    double px = x, py = y;
    const double d = std::hypot(px - 0.5, py - 0.5);
    if (d > discRadius) {
        const double s = discRadius / d;
        px = (px - 0.5) * s + 0.5;
        py = (py - 0.5) * s + 0.5;
    }
    return {clampCoordinate(px), clampCoordinate(py)};
}

ThemeDotPosition ThemeDotPosition::clamped(double px, double py, double width, double height) {
    const double w = std::max(width, 1.0), h = std::max(height, 1.0);
    // The shorter side sets the radius. In a 200 by 100 field it is 42, so the point 200, 50 moves
    // to 142, 50 and returns as 0.71, 0.5.
    const double r = discRadius * std::min(w, h);
    const double dx = px - w / 2, dy = py - h / 2;
    const double d = std::hypot(dx, dy);
    if (r < d) {
        px = w / 2 + dx * r / d;
        py = h / 2 + dy * r / d;
    }
    return {clampCoordinate(px / w), clampCoordinate(py / h)};
}

namespace SpaceThemeField {

std::string hexForPosition(const ThemeDotPosition& position) {
    const double dx = position.x - 0.5, dy = position.y - 0.5;
    double hue = std::atan2(dy, dx) / twoPi;
    // atan2 is negative for half the circle; -0.25 of a turn becomes 0.75.
    if (hue < 0)
        hue += 1;
    const double saturation = std::clamp(std::hypot(dx, dy) / discRadius, 0.34, 0.96);
    // A smaller y is brighter; at y 0.5 the brightness is 0.76.
    const double brightness = std::clamp(1.04 - 0.56 * position.y, 0.46, 0.98);
    return formatSpaceHex(rgbFromHsb({hue, saturation, brightness}));
}

std::optional<SpaceRgb> rgbComponents(const std::string& hex) {
    return parseSpaceHex(hex);
}

// Brightness plays no part, so this is not an exact inverse of hexForPosition. A grey has no
// saturation and still sits 0.16 from the centre.
ThemeDotPosition positionForHex(const std::string& hex) {
    auto rgb = rgbComponents(hex);
    if (!rgb)
        return fallbackPosition;
    const SpaceHsb hsb = hsbFromRgb(*rgb);
    const double radius = std::clamp(hsb.saturation * 0.4, 0.16, 0.4);
    return onRay(hsb.hue * twoPi, radius);
}

ThemeDotPosition suggestedAuxiliaryPosition(const std::vector<ThemeDotPosition>& dots, int index) {
    double ox = 0.07, oy = 0.05;
    if (!dots.empty()) {
        ox = dots.front().x - 0.5;
        oy = dots.front().y - 0.5;
    }
    const double radius = std::clamp(std::hypot(ox, oy), 0.22, 0.38);
    // 2.12 radians is about 121 degrees, so the two auxiliary dots stand roughly a third of a turn
    // to either side of the first.
    const double angle = std::atan2(oy, ox) + (index == 1 ? 2.12 : -2.12);
    return onRay(angle, radius);
}

std::vector<ThemeDotPosition> harmonizedPositions(const ThemeDotPosition& primary,
                                                  std::size_t auxiliaryCount) {
    const double base = std::atan2(primary.y - 0.5, primary.x - 0.5);
    const double radius = std::clamp(std::hypot(primary.x - 0.5, primary.y - 0.5), 0.18, 0.38);
    std::vector<ThemeDotPosition> positions;
    // Only the first dot turns forward, so two is the largest count that gives distinct places.
    for (std::size_t i = 0; i < auxiliaryCount; ++i)
        positions.push_back(onRay(base + (i == 0 ? 2.12 : -2.12), radius));
    return positions;
}

double fieldIntensity(double opacity) {
    if (opacity < 0.3)
        return 0.2;
    // Maps 0.3 to 0.9 evenly onto 0.2 to 0.82; 0.6 gives 0.51.
    return 0.2 + 0.62 * (std::min(opacity, 0.9) - 0.3) / 0.6;
}

ThemePoint dotPoint(const std::vector<ThemeDotPosition>& positions, std::size_t index, double width,
                    double height) {
    if (index < positions.size())
        return positions[index].point(width, height);
    return fallbackPosition.point(width, height);
}

} // namespace SpaceThemeField

namespace ThemeTextureDialGeometry {

// Both ends are steps, so 5 steps have 4 gaps: 0.6 rounds from 2.4 to step 2, which steppedValue
// returns as 0.5. steppedValue divides by the gaps, so it needs at least 2 steps.
int textureStep(double value, int stepCount) {
    const double steps = std::round(unitOr0(value) * (stepCount - 1));
    return std::clamp(static_cast<int>(steps), 0, stepCount - 1);
}

double steppedValue(double value, int stepCount) {
    return double(textureStep(value, stepCount)) / (stepCount - 1);
}

// Divides by the count, not the gaps, so the last step does not land on the first: step 3 of 4 is
// three quarters of a turn.
double angleForStep(int step, int stepCount) {
    return double(std::clamp(step, 0, stepCount - 1)) / stepCount * twoPi;
}

double rotationDegrees(int step, int stepCount) {
    return double(std::clamp(step, 0, stepCount - 1)) / stepCount * 360;
}

ThemePoint pointForStep(int step, double radius, double width, double height, int stepCount) {
    const double a = angleForStep(step, stepCount);
    // With y growing downward, step 0 is at the top and the steps run clockwise.
    return {width / 2 + radius * std::sin(a), height / 2 - radius * std::cos(a)};
}

double dialValue(double x, double y, double width, double height) {
    // The added quarter turn moves zero from the right to the top, so a point straight left of the
    // centre gives 0.75.
    double angle = std::fmod(std::atan2(y - height / 2, x - width / 2) + std::numbers::pi / 2, twoPi);
    if (angle < 0)
        angle += twoPi;
    return angle / twoPi;
}

} // namespace ThemeTextureDialGeometry

namespace ThemeWaveSliderGeometry {

double normalizedValue(double value, double lower, double upper) {
    if (std::isnan(value))
        value = lower;
    // upper must be greater than lower, since their difference is the divisor.
    return (std::min(std::max(value, lower), upper) - lower) / (upper - lower);
}

double knobCenterX(double progress, double width) {
    // Keeps 13 units free at each end: in a width of 226 the knob's centre runs from 13 to 213.
    return 13 + progress * std::max(width - 26, 1.0);
}

ThemePoint knobSize(double progress) {
    return {14 + 10 * progress, 42 + 12 * progress};
}

std::vector<ThemePoint> wavePoints(double minX, double midY, double width, double height, double progress) {
    std::vector<ThemePoint> points{{minX, midY}};
    if (width < 0)
        return points;
    const double amplitude = (0.18 + 0.2 * progress) * height;
    // The floor of 34 means that below a width of 187 fewer waves show, rather than tighter ones.
    const double wavelength = std::max(width / 5.5, 34.0);
    for (double x = minX; x <= minX + width; x += 3)
        points.push_back({x, midY + amplitude * std::sin(twoPi * (x - minX) / wavelength)});
    return points;
}

double valueForDrag(double x, double width, double lower, double upper) {
    const double f = width < 1 ? x : x / width;
    return lower + unitOr0(f) * (upper - lower);
}

} // namespace ThemeWaveSliderGeometry

std::optional<ThemePoint> firstDotPatternOrigin(double width, double height, double spacing, double dotSize) {
    constexpr double anchor = 6;
    // Written as negated comparisons so that NaN is refused too. A positive spacing is also what
    // lets the loops in dotPatternOrigins move forward.
    if (!(spacing > 0) || !(dotSize > 0) || !(anchor < width) || !(anchor < height))
        return std::nullopt;
    return ThemePoint{anchor, anchor};
}

std::vector<ThemePoint> dotPatternOrigins(double width, double height, double spacing, double dotSize) {
    std::vector<ThemePoint> origins;
    const auto first = firstDotPatternOrigin(width, height, spacing, dotSize);
    if (!first)
        return origins;
    for (double x = first->x; x < width; x += spacing)
        for (double y = first->y; y < height; y += spacing)
            origins.push_back({x, y});
    return origins;
}

double dotPatternOpacity(double opacity) {
    return unitOr0(opacity);
}

std::array<ThemeBackdropGlow, 3> themeBackdropGlows(double width, double height) {
    // Sizes follow the longer side while each centre follows width and height separately.
    const double e = std::max(width, height);
    return {{
        {0.5, 0.48 * e, 0.95 * e, {0.08 * width, 0.18 * height}, 34},
        {0.38, 0.54 * e, 1.0 * e, {0.52 * width, 0.38 * height}, 42},
        {0.54, 0.56 * e, 1.05 * e, {0.96 * width, 0.52 * height}, 48},
    }};
}

} // namespace orvane
