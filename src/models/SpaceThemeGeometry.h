#pragma once

#include "models/SpaceColor.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct ThemePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ThemePoint&, const ThemePoint&) = default;
};

// A theme colour's place in the colour field's unit square: (0, 0) top-left,
// y downward, kept inside the disc of radius 0.42 around the centre.
struct ThemeDotPosition {
    double x = 0;
    double y = 0;

    // Pulled back onto the disc along its ray, then each coordinate into 0.08...0.92.
    ThemeDotPosition clampedToUnitCircle() const;
    // The unit position for a pointer at (px, py) in a field of the given size;
    // the limit is a circle in points on a field that is not square.
    static ThemeDotPosition clamped(double px, double py, double width, double height);
    ThemePoint point(double width, double height) const { return {x * width, y * height}; }

    friend bool operator==(const ThemeDotPosition&, const ThemeDotPosition&) = default;
};

// The colour field's mapping: angle round the centre is the hue (0 to the
// right, growing clockwise), distance the saturation, height the brightness.
namespace SpaceThemeField {

inline constexpr ThemeDotPosition fallbackPosition{0.57, 0.55};

std::string hexForPosition(const ThemeDotPosition& position);
// Not the inverse of hexForPosition: brightness is not read back.
ThemeDotPosition positionForHex(const std::string& hex);
std::optional<SpaceRgb> rgbComponents(const std::string& hex);
// Where a new auxiliary dot goes, round from the primary dot (dots[0]).
ThemeDotPosition suggestedAuxiliaryPosition(const std::vector<ThemeDotPosition>& dots, int index);
// The auxiliary dots on either side of the primary at p, one per auxiliary colour.
std::vector<ThemeDotPosition> harmonizedPositions(const ThemeDotPosition& primary,
                                                  std::size_t auxiliaryCount);
// The glow strength of the field for a theme opacity.
double fieldIntensity(double opacity);
// The fallback point (0.57, 0.55) for an index without a position.
ThemePoint dotPoint(const std::vector<ThemeDotPosition>& positions, std::size_t index, double width,
                    double height);

} // namespace SpaceThemeField

// The stepped circular texture control: step 0 straight up, steps clockwise.
namespace ThemeTextureDialGeometry {

int textureStep(double value, int stepCount);
double steppedValue(double value, int stepCount);
double angleForStep(int step, int stepCount);
double rotationDegrees(int step, int stepCount);
ThemePoint pointForStep(int step, double radius, double width, double height, int stepCount);
// 0 straight above the centre, 0.25 to the right, 0.5 below, 0.75 to the left.
double dialValue(double x, double y, double width, double height);

} // namespace ThemeTextureDialGeometry

// The opacity slider drawn as a sine wave.
namespace ThemeWaveSliderGeometry {

double normalizedValue(double value, double lower, double upper);
double knobCenterX(double progress, double width);
ThemePoint knobSize(double progress); // width, height
// The open wave through a rectangle, sampled every 3 points.
std::vector<ThemePoint> wavePoints(double minX, double midY, double width, double height, double progress);
double valueForDrag(double x, double width, double lower, double upper);

} // namespace ThemeWaveSliderGeometry

// The dot-grid texture: the top-left corners of its dots, anchored 6 points in.
std::vector<ThemePoint> dotPatternOrigins(double width, double height, double spacing, double dotSize);
// The first of them, at the anchor; none when the grid has no dot.
std::optional<ThemePoint> firstDotPatternOrigin(double width, double height, double spacing, double dotSize);
// The layer opacity a dot pattern is drawn with; 0 draws nothing.
double dotPatternOpacity(double opacity);

// One of the themed backdrop's three blurred glows.
struct ThemeBackdropGlow {
    double centerOpacity; // times the backdrop's intensity
    double endRadius;
    double diameter;
    ThemePoint center;
    double blurRadius;
};
std::array<ThemeBackdropGlow, 3> themeBackdropGlows(double width, double height);

} // namespace orvane
