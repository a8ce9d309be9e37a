#!/usr/bin/env python3
"""Draws the VIP centre's privilege icons into this folder, one "<title>.png" each (UTF-8 names): a gold
disc with a simple white sign. Plain Python, no imaging library."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 72
GOLD = (0xE6, 0xB1, 0x5C)
DEEP = (0xC8, 0x8A, 0x2E)


def write_png(path, pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def coverage(inside, x, y):
    hits = 0
    for sy in range(4):
        for sx in range(4):
            if inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4):
                hits += 1
    return hits / 16


def disc(px, py):
    c = SIZE / 2
    return (px - c) ** 2 + (py - c) ** 2 <= (c - 1) ** 2


def rect(x0, y0, x1, y1):
    return lambda px, py: x0 <= px <= x1 and y0 <= py <= y1


def ring(cx, cy, r0, r1):
    return lambda px, py: r0 ** 2 <= (px - cx) ** 2 + (py - cy) ** 2 <= r1 ** 2


def circle(cx, cy, r):
    return lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def any_of(*shapes):
    return lambda px, py: any(s(px, py) for s in shapes)


SIGNS = {
    # A speech box with two lines.
    "自动回复": any_of(rect(18, 20, 54, 22.5), rect(18, 20, 20.5, 46), rect(51.5, 20, 54, 46),
                   rect(18, 43.5, 54, 46), rect(24, 46, 30, 54), rect(25, 28, 47, 31), rect(25, 35, 41, 38)),
    # A badge: a ring with a bar.
    "会员铭牌": any_of(ring(36, 32, 10, 14), rect(30, 44, 42, 54)),
    # A name with a highlight: three bars, the middle one wide.
    "名称高亮": any_of(rect(20, 24, 52, 29), rect(16, 33, 56, 39), rect(20, 43, 52, 48)),
    # Two heads.
    "好友上限": any_of(circle(28, 28, 7), circle(45, 28, 7), rect(18, 40, 38, 52), rect(35, 40, 55, 52)),
    # A crowd: three heads.
    "超级大群": any_of(circle(22, 30, 6), circle(36, 26, 7), circle(50, 30, 6), rect(15, 40, 57, 52)),
    # A chat bubble.
    "聊天气泡": any_of(rect(16, 20, 56, 44), rect(22, 44, 30, 52)),
}


def icon(sign):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = coverage(disc, x, y)
            if d == 0:
                row.append((0, 0, 0, 0))
                continue
            t = y / SIZE
            base = tuple(int(round(GOLD[i] * (1 - t) + DEEP[i] * t)) for i in range(3))
            s = coverage(sign, x, y)
            colour = tuple(int(round(base[i] * (1 - s) + 255 * s)) for i in range(3))
            row.append(colour + (int(round(255 * d)),))
        rows.append(row)
    return rows


def main():
    for title, sign in SIGNS.items():
        write_png(os.path.join(HERE, title + ".png"), icon(sign))


if __name__ == "__main__":
    main()
