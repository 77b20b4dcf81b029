#!/usr/bin/env python3
"""Draws the two navigation icons of the viewer: prv.png, a black triangle
with rounded corners pointing left on a transparent ground, and nxt.png, its
mirror. 64x64, 8-bit RGBA, antialiased. Only the standard library is used.

Usage: tools/icons/make_icons.py [output folder]   (default: src/ui/resources)
"""

import math
import os
import struct
import sys
import zlib

SIZE = 64
RADIUS = 6.0
# The triangle whose edges are grown by RADIUS; the rounded corners come from
# the distance to it, so the outer shape reaches x 8..54, y 8..56.
CORE = [(14.0, 32.0), (48.0, 14.0), (48.0, 50.0)]
SAMPLES = 4  # per axis, per pixel


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def inside(px, py, points):
    sign = 0
    for i in range(3):
        ax, ay = points[i]
        bx, by = points[(i + 1) % 3]
        cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        if cross != 0:
            s = 1 if cross > 0 else -1
            if sign == 0:
                sign = s
            elif s != sign:
                return False
    return True


def covered(px, py):
    if inside(px, py, CORE):
        return True
    d = min(distance_to_segment(px, py, *CORE[i], *CORE[(i + 1) % 3]) for i in range(3))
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


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(alpha):
    raw = bytearray()
    for row in alpha:
        raw.append(0)  # filter: none
        for a in row:
            raw += bytes((0, 0, 0, a))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src", "ui", "resources")
    os.makedirs(out, exist_ok=True)
    prv = left_triangle()
    nxt = [list(reversed(row)) for row in prv]
    for name, alpha in (("prv.png", prv), ("nxt.png", nxt)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(alpha))


if __name__ == "__main__":
    main()
