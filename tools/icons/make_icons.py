#!/usr/bin/env python3
"""Draws the two navigation icons of the viewer: prv.png, a black triangle
with rounded corners pointing left on a transparent ground, and nxt.png, its
mirror. 64x64, 8-bit RGBA, antialiased. Only the standard library is used.

Usage: tools/icons/make_icons.py [output folder]   (default: src/ui/resources)
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
from raster import distance_to_segment, in_triangle, png  # noqa: E402

SIZE = 64
RADIUS = 6.0
# The triangle whose edges are grown by RADIUS; the rounded corners come from
# the distance to it, so the outer shape reaches x 8..54, y 8..56.
CORE = [(14.0, 32.0), (48.0, 14.0), (48.0, 50.0)]
SAMPLES = 4  # per axis, per pixel


def covered(px, py):
    if in_triangle(px, py, CORE):
        return True
    d = min(distance_to_segment(px, py, CORE[i], CORE[(i + 1) % 3]) for i in range(3))
    return d <= RADIUS


def left_triangle():
    alpha = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if covered(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                        hits += 1
            row.append(round(255 * hits / (SAMPLES * SAMPLES)))
        alpha.append(row)
    return alpha


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src", "ui", "resources")
    os.makedirs(out, exist_ok=True)
    prv = left_triangle()
    nxt = [list(reversed(row)) for row in prv]
    for name, alpha in (("prv.png", prv), ("nxt.png", nxt)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png([[(0, 0, 0, a) for a in row] for row in alpha]))


if __name__ == "__main__":
    main()
