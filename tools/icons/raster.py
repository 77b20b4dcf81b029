"""What the icon scripts share: the geometry of their antialiased shapes and
writing 8-bit RGBA PNG files. Only the standard library is used."""

import math
import struct
import zlib


def distance_to_segment(px, py, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = ((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (a[0] + t * dx), py - (a[1] + t * dy))


def in_triangle(px, py, points):
    sign = 0
    for i in range(3):
        ax, ay = points[i]
        bx, by = points[(i + 1) % 3]
        cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        s = 1 if cross > 0 else -1 if cross < 0 else 0
        if s:
            if sign == 0:
                sign = s
            elif s != sign:
                return False
    return True


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(rows):
    """A PNG of rows of (r, g, b, a) pixels, all rows as long."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for pixel in row:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))
