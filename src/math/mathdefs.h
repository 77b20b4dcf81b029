#pragma once

// Plane geometry for drawing curves and arrowheads in widget coordinates:
// x grows to the right, y grows downward, so angles in degrees turn
// clockwise on screen. Points come back through two output references,
// x first, then y.

// The point at fraction t from (x1, y1) toward (x2, y2); t is not clamped.
void interpolate(double x1, double y1, double x2, double y2, double t, double& x, double& y);

// The point at the given length from (x, y) in the direction of degrees.
void pointAtAngle(double x, double y, double degrees, double length, double& outX, double& outY);

// The direction of the vector (dx, dy), from 0 up to (not including) 360.
double angleDegrees(double dx, double dy);

// True for plus or minus infinity only; not-a-number is not infinite.
bool isInfinite(double value);

// The point at the signed distance along the line through (x, y) whose
// slope is dy/dx. A non-negative distance moves toward larger y (toward
// larger x on a horizontal line), a negative one the other way.
void pointOnSlope(double x, double y, double slope, double distance, double& outX, double& outY);
