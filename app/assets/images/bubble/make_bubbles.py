#!/usr/bin/env python3
"""Draws the chat bubble pictures (ids 1..14) into this folder: "<id>.png" backgrounds and the
"qipao_left_<id>.9.png" / "qipao_right_<id>.9.png" nine-patches, and the shop's previews "<name>.png" (the
names are UTF-8). Plain Python, no imaging library."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# (fill, outline, accent) per bubble id; all light, so dark text reads on them.
PALETTES = [
    ((0xFF, 0xE4, 0xEC), (0xF0, 0x8F, 0xB0), (0xFF, 0xB3, 0xCB)),
    ((0xE3, 0xF2, 0xFD), (0x64, 0xB5, 0xF6), (0xBB, 0xDE, 0xFB)),
    ((0xE8, 0xF5, 0xE9), (0x81, 0xC7, 0x84), (0xC8, 0xE6, 0xC9)),
    ((0xFF, 0xF8, 0xE1), (0xFF, 0xCA, 0x28), (0xFF, 0xE0, 0x82)),
    ((0xF3, 0xE5, 0xF5), (0xBA, 0x68, 0xC8), (0xE1, 0xBE, 0xE7)),
    ((0xE0, 0xF7, 0xFA), (0x4D, 0xD0, 0xE1), (0xB2, 0xEB, 0xF2)),
    ((0xFB, 0xE9, 0xE7), (0xFF, 0x8A, 0x65), (0xFF, 0xCC, 0xBC)),
    ((0xF1, 0xF8, 0xE9), (0xAE, 0xD5, 0x81), (0xDC, 0xED, 0xC8)),
    ((0xED, 0xE7, 0xF6), (0x95, 0x75, 0xCD), (0xD1, 0xC4, 0xE9)),
    ((0xFF, 0xF3, 0xE0), (0xFF, 0xB7, 0x4D), (0xFF, 0xE0, 0xB2)),
    ((0xE8, 0xEA, 0xF6), (0x79, 0x86, 0xCB), (0xC5, 0xCA, 0xE9)),
    ((0xFC, 0xE4, 0xEC), (0xEC, 0x40, 0x7A), (0xF8, 0xBB, 0xD0)),
    ((0xE0, 0xF2, 0xF1), (0x4D, 0xB6, 0xAC), (0xB2, 0xDF, 0xDB)),
    ((0xEF, 0xEB, 0xE9), (0xA1, 0x88, 0x7F), (0xD7, 0xCC, 0xC8)),
]


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rounded_coverage(x, y, w, h, r):
    """How much of pixel (x, y) lies inside a w*h box with corner radius r (0..1), 4x4 samples."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            cx = min(max(px, r), w - r)
            cy = min(max(py, r), h - r)
            if (px - cx) ** 2 + (py - cy) ** 2 <= r * r:
                inside += 1
    return inside / 16


def blend(a, b, t):
    return tuple(int(round(a[i] * (1 - t) + b[i] * t)) for i in range(3))


def background(index, fill, outline, accent):
    w, h = 160, 80
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            t = x / (w - 1)
            base = blend(fill, accent, 0.15 + 0.5 * t)
            # A different small pattern per id: dots, stripes or waves.
            kind = index % 3
            if kind == 0 and (x % 16 - 8) ** 2 + (y % 16 - 8) ** 2 < 6:
                base = blend(base, outline, 0.35)
            elif kind == 1 and (x + y) % 14 < 2:
                base = blend(base, outline, 0.25)
            elif kind == 2 and abs(y - (h / 2 + 10 * math.sin(x / 12.0 + index))) < 1.5:
                base = blend(base, outline, 0.4)
            row.append(base + (255,))
        rows.append(row)
    return w, h, rows


def nine_patch(fill, outline, accent, right):
    # Inner picture 44 x 36; the tail sits on the message's side, near the top.
    iw, ih, r = 44, 36, 10
    body_x0 = 0 if right else 6
    body_w = iw - 6
    inner = []
    for y in range(ih):
        row = []
        for x in range(iw):
            bx = x - body_x0
            cov = rounded_coverage(bx, y, body_w, ih, r) if 0 <= bx < body_w else 0.0
            # The tail: a small triangle on the side, rows 10..18.
            tx = (iw - 1 - x) if right else x
            if 10 <= y <= 18 and tx < 7 and tx >= abs(y - 14) * 1.2:
                cov = 1.0
            edge = 0.0
            if cov > 0:
                inner_cov = rounded_coverage(bx - 1, y - 1, body_w - 2, ih - 2, r - 1) if 1 <= bx < body_w - 1 else 0.0
                edge = max(0.0, cov - inner_cov) if not (10 <= y <= 18 and tx < 7) else 0.0
            colour = blend(fill, accent, 0.35 * y / ih)
            colour = blend(colour, outline, min(1.0, edge * 1.5))
            if 4 <= y <= 6 and (body_x0 + 12) <= x <= (body_x0 + body_w - 12):
                colour = blend(colour, (255, 255, 255), 0.5)  # a soft highlight line
            row.append(colour + (int(round(255 * cov)),))
        inner.append(row)
    w, h = iw + 2, ih + 2
    clear = (0, 0, 0, 0)
    black = (0, 0, 0, 255)
    rows = [[clear] * w for _ in range(h)]
    for y in range(ih):
        for x in range(iw):
            rows[y + 1][x + 1] = inner[y][x]
    # Stretch: the straight middle of the body; content: inside the corners, clear of the tail.
    sx0, sx1 = body_x0 + r + 2, body_x0 + body_w - r - 2
    for x in range(sx0, sx1):
        rows[0][x + 1] = black
    for y in range(r + 10, ih - r):
        rows[y + 1][0] = black
    cx0, cx1 = body_x0 + 10, body_x0 + body_w - 10
    for x in range(cx0, cx1):
        rows[h - 1][x + 1] = black
    for y in range(8, ih - 8):
        rows[y + 1][w - 1] = black
    return w, h, rows


# The shop's names of ids 1..14, in order.
NAMES = ["夏日西瓜", "云朵彩虹", "草莓兔子", "小橘猫", "萝卜兔子", "心动了", "简约小羊", "夏日冰激凌",
         "简约鲸鱼", "星空宇航员", "简约熊猫", "棒棒糖小熊", "草莓蛋糕", "瞌睡小狗"]


def preview(index, fill, outline, accent):
    """A message bubble cut from the background pattern, with its tail at the lower left."""
    _, _, pattern = background(index, fill, outline, accent)
    w, h, r = 150, 100, 18
    bx, by, bw, bh = 12, 18, 126, 56
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            cov = rounded_coverage(x - bx, y - by, bw, bh, r) if bx <= x < bx + bw and by <= y < by + bh else 0.0
            ty = y - (by + bh)
            if 0 <= ty < 12 and bx + 14 <= x <= bx + 14 + (12 - ty):
                cov = 1.0
            inner = rounded_coverage(x - bx - 2, y - by - 2, bw - 4, bh - 4, r - 2) \
                if bx + 2 <= x < bx + bw - 2 and by + 2 <= y < by + bh - 2 else 0.0
            colour = pattern[y % 80][x % 160][:3]
            if cov > 0 and not (0 <= ty < 12):
                colour = blend(colour, outline, min(1.0, max(0.0, cov - inner) * 1.5))
            row.append(colour + (int(round(255 * cov)),))
        rows.append(row)
    return w, h, rows


def main():
    for i, (fill, outline, accent) in enumerate(PALETTES, start=1):
        w, h, rows = background(i, fill, outline, accent)
        write_png(os.path.join(HERE, "%d.png" % i), w, h, rows)
        for side in ("left", "right"):
            w, h, rows = nine_patch(fill, outline, accent, side == "right")
            write_png(os.path.join(HERE, "qipao_%s_%d.9.png" % (side, i)), w, h, rows)
        w, h, rows = preview(i, fill, outline, accent)
        write_png(os.path.join(HERE, NAMES[i - 1] + ".png"), w, h, rows)


if __name__ == "__main__":
    main()
