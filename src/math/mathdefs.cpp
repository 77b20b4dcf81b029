#include "math/mathdefs.h"

#include <cassert>
#include <cmath>
#include <limits>

void interpolate(double x1, double y1, double x2, double y2, double t, double& x, double& y)
{
    x = x1 + t * (x2 - x1);
    y = y1 + t * (y2 - y1);
}

void pointAtAngle(double x, double y, double degrees, double length, double& outX, double& outY)
{
    // Kept at this precision: drawings were tuned with it.
    const double radians = degrees * 0.017453;
    outX = x + std::cos(radians) * length;
    outY = y + std::sin(radians) * length;
}

double angleDegrees(double dx, double dy)
{
    double degree;
    if (dy == 0) {
        degree = dx < 0 ? 180 : 0;
    } else if (dx == 0) {
        degree = dy > 0 ? 90 : 270;
    } else {
        degree = std::atan(dy / dx) * 57.2957795;
        if (dx < 0)
            degree += 180;
        else if (dy < 0)
            degree += 360;
    }
    // 361, not 360: a value just below 360 may round up to it.
    assert(degree >= 0 && degree < 361);
    return degree;
}

bool isInfinite(double value)
{
    return value == std::numeric_limits<double>::infinity()
        || value == -std::numeric_limits<double>::infinity();
}

void pointOnSlope(double x, double y, double slope, double distance, double& outX, double& outY)
{
    if (slope == 0) {
        outX = x + distance;
        outY = y;
        return;
    }
    if (isInfinite(slope)) {
        outX = x;
        outY = y + distance;
        return;
    }
    // hypot rather than sqrt(1 + m * m): for very steep slopes the square
    // overflows and the step would shrink to nothing.
    const double root = std::hypot(1.0, slope);
    const double a = std::fabs(distance) / root;
    const double b = std::fabs(distance) * (std::fabs(slope) / root);
    if (slope > 0) {
        outX = distance >= 0 ? x + a : x - a;
        outY = distance >= 0 ? y + b : y - b;
    } else {
        outX = distance >= 0 ? x - a : x + a;
        outY = distance >= 0 ? y + b : y - b;
    }
}
