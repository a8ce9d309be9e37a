#!/usr/bin/env python3
"""Draws the post editors' row icons (light and dark) as 48x48 PNGs into app/dynamics/icons/.

Each icon is a few strokes on a 24-unit grid, rasterised with 4x4 supersampling; no imaging library needed.
Run again after changing a drawing: python3 scripts/lib/draw_publish_icons.py
"""
import math
import os
import struct
import zlib

SIZE = 48
SCALE = SIZE / 24.0
SS = 4
OUT = os.path.join(os.path.dirname(__file__), '..', '..', 'app', 'dynamics', 'icons')


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def line(*points, w=1.8):
    segs = list(zip(points[:-1], points[1:]))
    return lambda x, y: any(seg_dist(x, y, a[0], a[1], b[0], b[1]) <= w / 2 for a, b in segs)


def ring(cx, cy, r, w=1.8, start=0, end=360):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > w / 2:
            return False
        ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return start <= ang <= end if start <= end else (ang >= start or ang <= end)
    return inside


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def rect(x0, y0, x1, y1, w=1.8):
    return line((x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0), w=w)


def fill_rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


ICONS = {
    # category: four tiles
    'icon_public_1': [rect(4, 4, 10.5, 10.5), rect(13.5, 4, 20, 10.5), rect(4, 13.5, 10.5, 20),
                      ring(16.75, 16.75, 3.4)],
    # place: a pin
    'icon_public_2': [line((12, 21), (6.6, 13.5)), line((12, 21), (17.4, 13.5)), ring(12, 9.5, 6.2, start=145, end=35),
                      ring(12, 9.5, 2.2)],
    # visible to all: a globe
    'icon_set_dynamics_permission_1': [ring(12, 12, 8.5), line((3.5, 12), (20.5, 12)), ring(12, 12, 4.2, w=1.6)],
    # hidden from some: an eye struck through
    'icon_set_dynamics_permission_2': [ring(12, 17, 9.5, start=215, end=325), ring(12, 7, 9.5, start=35, end=145),
                                       ring(12, 12, 2.6), line((4.5, 4.5), (19.5, 19.5))],
    # shown to some: an eye
    'icon_set_dynamics_permission_3': [ring(12, 17, 9.5, start=215, end=325), ring(12, 7, 9.5, start=35, end=145),
                                       ring(12, 12, 2.6)],
    # only me: a lock
    'icon_set_dynamics_permission_4': [rect(5, 11, 19, 20.5), ring(12, 8.5, 4.2, start=180, end=360),
                                       line((7.8, 8.5), (7.8, 11)), line((16.2, 8.5), (16.2, 11)),
                                       line((12, 14.5), (12, 17))],
    # friends: two people
    'icon_set_dynamics_permission_5': [ring(9, 8, 3.3), ring(9, 20, 6.5, start=180, end=360), ring(16.5, 7.5, 2.7),
                                       ring(17, 17.5, 5, start=215, end=345)],
    # linked group: two bubbles
    'icon_public_group_chat': [rect(3.5, 4.5, 15.5, 13), line((6, 13), (5.5, 16.5), (9.5, 13)),
                               line((18.5, 8), (20.5, 8), (20.5, 17), (18.5, 17), (18.5, 20), (15.5, 17), (9, 17),
                                    (9, 15.5))],
    # product: a bag
    'icon_public_select_goods': [line((5, 8), (19, 8), (20, 20.5), (4, 20.5), (5, 8)),
                                 ring(12, 8, 3.6, start=180, end=360), disc(9, 11.5, 1), disc(15, 11.5, 1)],
    # draft: a sheet and a pencil
    'icon_public_draft': [line((14, 3.5), (5, 3.5), (5, 20.5), (13, 20.5)), line((14, 3.5), (18, 7.5), (18, 10)),
                          line((19.5, 12), (13.5, 18), (12.5, 21), (15.5, 20), (21.5, 14), (19.5, 12)),
                          line((8, 9), (14, 9), w=1.5), line((8, 13), (12, 13), w=1.5)],
}

LIGHT = (0x33, 0x33, 0x33)
DARK = (0xE0, 0xE0, 0xE0)


def render(shapes, colour):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            hits = 0
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / SCALE
                    y = (py + (sy + 0.5) / SS) / SCALE
                    if any(shape(x, y) for shape in shapes):
                        hits += 1
            row += bytes(colour) + bytes([round(255 * hits / (SS * SS))])
        rows.append(bytes(row))
    return b''.join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(pixels, 9)) + chunk(b'IEND', b'')


def dark_name(name):
    if name.startswith('icon_set_dynamics_permission_'):
        return name + '_dark'
    if name.startswith('icon_public_') and name[-1].isdigit():
        return name[:-1] + 'dark_' + name[-1]
    return name + '_dark'


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, shapes in ICONS.items():
        for file_name, colour in ((name, LIGHT), (dark_name(name), DARK)):
            with open(os.path.join(OUT, file_name + '.png'), 'wb') as f:
                f.write(png(render(shapes, colour)))


if __name__ == '__main__':
    main()
