#!/usr/bin/env python3
"""Draws icon_go_back.png: a white left chevron on transparency, 48 x 48, anti-aliased by supersampling."""
import math
import struct
import zlib

SIZE = 48
SCALE = 4
STROKE = 3.2  # in output pixels
# The chevron's three points in output pixels: upper arm end, tip, lower arm end.
POINTS = [(29.0, 12.0), (17.0, 24.0), (29.0, 36.0)]


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def coverage(x, y):
    hits = 0
    for sy in range(SCALE):
        for sx in range(SCALE):
            px = x + (sx + 0.5) / SCALE
            py = y + (sy + 0.5) / SCALE
            d = min(distance_to_segment(px, py, *POINTS[i], *POINTS[i + 1]) for i in range(2))
            hits += d <= STROKE / 2
    return hits / (SCALE * SCALE)


def main():
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows += bytes((255, 255, 255, round(255 * coverage(x, y))))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open("icon_go_back.png", "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
