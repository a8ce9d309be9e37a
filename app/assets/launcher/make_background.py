#!/usr/bin/env python3
"""Writes the launch page's background (background.png beside this script).

A calm diagonal blue gradient (the brand blue 0x0063FF towards a deep navy) with two large, very soft
light discs, 1280 x 800, 8-bit RGB. The page scales it to cover the window, so it has no detail that
could look wrong when cropped. Plain Python (zlib and struct): no image library needed. Deterministic:
running it again gives the same bytes.
"""
import math
import os
import struct
import zlib

WIDTH, HEIGHT = 1280, 800
TOP_LEFT = (0x1F, 0x7A, 0xFF)      # light brand blue
BOTTOM_RIGHT = (0x0A, 0x1E, 0x5C)  # deep navy
# (centre x, centre y, radius, strength) of the soft light discs, in pixels
GLOWS = [(260, 180, 520, 0.16), (1080, 700, 460, 0.10)]


def mix(a, b, t):
    return a + (b - a) * t


def pixel(x, y):
    t = (x / (WIDTH - 1) * 0.55 + y / (HEIGHT - 1) * 0.45)
    rgb = [mix(TOP_LEFT[i], BOTTOM_RIGHT[i], t) for i in range(3)]
    for cx, cy, radius, strength in GLOWS:
        d = math.hypot(x - cx, y - cy) / radius
        if d < 1.0:
            w = strength * (0.5 + 0.5 * math.cos(math.pi * d))
            rgb = [mix(c, 255.0, w) for c in rgb]
    return bytes(max(0, min(255, int(round(c)))) for c in rgb)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    previous = bytes(width * 3)
    for row in rows:
        # filter "Up": a smooth gradient leaves small differences that compress well
        raw.append(2)
        raw.extend((row[i] - previous[i]) & 0xFF for i in range(len(row)))
        previous = row
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def main():
    rows = [b''.join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT)]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'background.png')
    with open(path, 'wb') as f:
        f.write(png(WIDTH, HEIGHT, rows))


if __name__ == '__main__':
    main()
