// Path arithmetic the canvases share before handing curves to their drawing libraries.
#pragma once

#include "kit/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace kit::canvas {

inline constexpr double kTwoPi = 6.283185307179586;

// The signed sweep of an arc from start to end angle: a full turn the given way round when the
// angles are a turn or more apart, otherwise round that way to the end angle's next occurrence.
inline double arcSweep(float startAngle, float endAngle, ui::Winding direction)
{
    const double sweep = double(endAngle) - double(startAngle);
    if (direction == ui::Winding::Clockwise)
        return std::fabs(sweep) >= kTwoPi ? kTwoPi : sweep - kTwoPi * std::floor(sweep / kTwoPi);
    return std::fabs(sweep) >= kTwoPi ? -kTwoPi : sweep - kTwoPi * std::ceil(sweep / kTwoPi);
}

// A rounded rectangle with its size made positive and the radius at most half the smaller
// side; a radius under a tenth of a unit draws a plain rectangle.
struct RoundedBox {
    double x, y, width, height, radius;
    bool square() const { return !(radius >= 0.1); }
};

inline RoundedBox roundedBox(float x, float y, float width, float height, float radius)
{
    const double w = std::fabs(width), h = std::fabs(height);
    return {std::min(x, x + width), std::min(y, y + height), w, h,
            std::min(double(radius), 0.5 * std::min(w, h))};
}

} // namespace kit::canvas
