#!/usr/bin/env python3
"""Draws the viewer's application icon, varnelle.png: on a light rounded
square, a grey disc and the green focus disc joined by a black curve with an
arrowhead, as the viewer draws a pattern on show. 64x64, 8-bit RGBA,
antialiased. Only the standard library is used.

Usage: packaging/make_app_icon.py [output file]   (default: packaging/varnelle.png)
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "icons"))
from raster import distance_to_segment, in_triangle, png  # noqa: E402

SIZE = 64
SAMPLES = 4  # per axis, per pixel

GROUND = (236, 236, 236)
GREY = (160, 160, 160)
GREEN = (0, 255, 0)
BLACK = (0, 0, 0)

START = (15.0, 46.0)
END = (49.0, 46.0)
CONTROL = (32.0, 6.0)
DISC = 9.0
LINE = 1.8  # half the curve's width


def bezier(t):
    u = 1 - t
    return (u * u * START[0] + 2 * u * t * CONTROL[0] + t * t * END[0],
            u * u * START[1] + 2 * u * t * CONTROL[1] + t * t * END[1])


CURVE = [bezier(i / 64) for i in range(65)]


def on_curve(px, py):
    return min(distance_to_segment(px, py, CURVE[i], CURVE[i + 1]) for i in range(64)) <= LINE


def arrowhead():
    # Where the curve meets the green disc, pointing along the curve.
    for i in range(64, -1, -1):
        if math.hypot(CURVE[i][0] - END[0], CURVE[i][1] - END[1]) >= DISC:
            tip = CURVE[i]
            back = CURVE[max(0, i - 6)]
            break
    dx, dy = tip[0] - back[0], tip[1] - back[1]
    length = math.hypot(dx, dy)
    dx, dy = dx / length, dy / length
    base = (tip[0] - 9 * dx, tip[1] - 9 * dy)
    return [tip, (base[0] - 5 * dy, base[1] + 5 * dx), (base[0] + 5 * dy, base[1] - 5 * dx)]


ARROW = arrowhead()


def in_rounded_square(px, py, lo=2.0, hi=62.0, radius=11.0):
    cx = min(max(px, lo + radius), hi - radius)
    cy = min(max(py, lo + radius), hi - radius)
    return math.hypot(px - cx, py - cy) <= radius


def disc(px, py, centre, fill):
    d = math.hypot(px - centre[0], py - centre[1])
    if d <= DISC - 1.5:
        return fill
    if d <= DISC:
        return BLACK
    return None


def colour(px, py):
    """The colour at a point, or None where the icon is transparent."""
    if not in_rounded_square(px, py):
        return None
    for shape in (disc(px, py, END, GREEN), disc(px, py, START, GREY)):
        if shape:
            return shape
    if in_triangle(px, py, ARROW):
        return GREEN
    if on_curve(px, py):
        return BLACK
    return GROUND


def pixels():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r = g = b = hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
                    if c:
                        r, g, b, hits = r + c[0], g + c[1], b + c[2], hits + 1
            if hits:
                row.append((round(r / hits), round(g / hits), round(b / hits),
                            round(255 * hits / (SAMPLES * SAMPLES))))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "varnelle.png")
    with open(out, "wb") as f:
        f.write(png(pixels()))


if __name__ == "__main__":
    main()
