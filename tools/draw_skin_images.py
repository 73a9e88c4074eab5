#!/usr/bin/env python3
"""Draws the four images of the updater's skin into FirmwareUpdater/Resources/.

    TolvarUpdaterBG.png     400 x 311  the main window's background
    Pellox1.png              32 x 32   the keyboard badge in the window's header
    CorvaneSpriteSheet.png   16 x 448  button backgrounds, 14 rows of 32 (3-slice: 6 | 4 | 6)
    CE.png                   64 x 32   check marks, sub-menu arrow and scroll arrows

Only the standard library is used; shapes are anti-aliased by 4 x 4 supersampling. The output is
deterministic, so running it again leaves the committed files unchanged. The pixel positions
that App_Skins.xml cuts from the sheets are listed next to each drawing below.
"""
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "FirmwareUpdater", "Resources")
SS = 4  # supersampling per axis


def rgba(hex_color, alpha=255):
    v = int(hex_color.lstrip("#"), 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255, alpha)


class Image:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = [list(fill) for _ in range(width * height)]

    def blend(self, x, y, color, coverage=1.0):
        """Source-over of a straight-alpha colour scaled by coverage."""
        if not (0 <= x < self.width and 0 <= y < self.height) or coverage <= 0:
            return
        d = self.px[y * self.width + x]
        sa = color[3] / 255.0 * min(coverage, 1.0)
        da = d[3] / 255.0
        oa = sa + da * (1 - sa)
        if oa <= 0:
            return
        for i in range(3):
            d[i] = (color[i] * sa + d[i] * da * (1 - sa)) / oa
        d[3] = oa * 255

    def fill_rect(self, x0, y0, x1, y1, color):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.blend(x, y, color)

    def fill_shape(self, x0, y0, x1, y1, inside, color):
        """Fills the pixels of the box whose supersamples satisfy inside(fx, fy)."""
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if hits:
                    self.blend(x, y, color, hits / (SS * SS))

    def write(self, name):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)  # filter: none
            for x in range(self.width):
                raw.extend(max(0, min(255, int(round(c)))) for c in self.px[y * self.width + x])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(fx, fy):
        if not (x0 <= fx <= x1 and y0 <= fy <= y1):
            return False
        cx = min(max(fx, x0 + r), x1 - r)
        cy = min(max(fy, y0 + r), y1 - r)
        return (fx - cx) ** 2 + (fy - cy) ** 2 <= r * r
    return inside


def ring(outer, inner):
    return lambda fx, fy: outer(fx, fy) and not inner(fx, fy)


def thick_segment(ax, ay, bx, by, half_width):
    def inside(fx, fy):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((fx - ax) * dx + (fy - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (fx - px) ** 2 + (fy - py) ** 2 <= half_width ** 2
    return inside


def triangle(p, q, r):
    def side(a, b, fx, fy):
        return (b[0] - a[0]) * (fy - a[1]) - (b[1] - a[1]) * (fx - a[0])

    def inside(fx, fy):
        s1, s2, s3 = side(p, q, fx, fy), side(q, r, fx, fy), side(r, p, fx, fy)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


# ---- palette (App_Skins.xml uses the same values for its colour parts) ----
BG_TOP = rgba("#18202a")
BG_BOTTOM = rgba("#10151c")
HEADER = rgba("#1d2633")
DIVIDER = rgba("#2b3645")
ACCENT = rgba("#2f8cff")
WHITE = rgba("#ffffff")


def background():
    """Window background: a dark slate gradient, a header band (0-55) with a soft accent glow and
    a footer band (247-310) for the buttons, each set off by a one-pixel divider."""
    w, h = 400, 311
    img = Image(w, h)
    for y in range(h):
        t = y / (h - 1)
        row = tuple(BG_TOP[i] + (BG_BOTTOM[i] - BG_TOP[i]) * t for i in range(3)) + (255,)
        for x in range(w):
            img.px[y * w + x] = list(row)
    img.fill_rect(0, 0, w, 56, HEADER)
    for y in range(56):  # glow behind the badge, fading out to the right
        for x in range(w):
            d = ((x - 36) ** 2 / 3.0 + (y - 28) ** 2) ** 0.5
            img.blend(x, y, ACCENT, max(0.0, 0.16 * (1 - d / 150.0)))
    img.fill_rect(0, 56, w, 57, DIVIDER)
    img.fill_rect(0, 247, w, 311, rgba("#121820"))
    img.fill_rect(0, 247, w, 248, DIVIDER)
    img.write("TolvarUpdaterBG.png")


def badge():
    """Header badge: a rounded accent square holding a small keyboard (white and black keys)."""
    img = Image(32, 32)
    img.fill_shape(0, 0, 32, 32, rounded_rect(0.5, 0.5, 31.5, 31.5, 7), ACCENT)
    img.fill_shape(0, 0, 32, 32, rounded_rect(5, 8, 27, 24, 2), WHITE)
    for x in (10.5, 15.75, 21):  # key gaps
        img.fill_shape(0, 0, 32, 32, lambda fx, fy, x=x: x - 0.35 <= fx <= x + 0.35 and 8 <= fy <= 24,
                       rgba("#1d2633", 150))
    for x in (10.5, 15.75, 21):  # black keys over the gaps
        img.fill_shape(0, 0, 32, 32, rounded_rect(x - 1.4, 8, x + 1.4, 17, 0.6), rgba("#1d2633"))
    img.write("Pellox1.png")


# Button rows of CorvaneSpriteSheet.png: row i spans y = 32 i .. 32 i + 31. Rows 0-6 are the
# accent (primary) button, rows 7-13 the quiet (secondary) one, each in the order of a button's
# look list: normal, hover, pressed, focused, focused hover, focused pressed, disabled.
PRIMARY = ["#2f8cff", "#4a9dff", "#1f6fd1", "#2f8cff", "#4a9dff", "#1f6fd1", "#2a3340"]
SECONDARY = ["#323d4b", "#3d4a5b", "#28313c", "#323d4b", "#3d4a5b", "#28313c", "#232a34"]
FOCUS = rgba("#bfdcff")


def buttons():
    img = Image(16, 32 * 14)
    for row, color in enumerate(PRIMARY + SECONDARY):
        top = 32 * row
        state = row % 7
        shape = rounded_rect(0.5, top + 0.5, 15.5, top + 31.5, 5)
        img.fill_shape(0, top, 16, top + 32, shape, rgba(color))
        if row >= 7 and state != 6:  # a quiet button keeps a hairline edge
            img.fill_shape(0, top, 16, top + 32, ring(shape, rounded_rect(1.5, top + 1.5, 14.5, top + 30.5, 4)),
                           rgba("#4b5a6d"))
        if state in (3, 4, 5):  # focus ring, inside so that the button keeps its size
            img.fill_shape(0, top, 16, top + 32,
                           ring(rounded_rect(1.5, top + 1.5, 14.5, top + 30.5, 4),
                                rounded_rect(3, top + 3, 13, top + 29, 2.5)), FOCUS)
    img.write("CorvaneSpriteSheet.png")


def common_elements():
    """CE.png: (0,0) 14x14 check mark (grey), (16,0) 14x14 check mark on accent, (32,0) 8x10
    sub-menu arrow, and 12x12 scroll arrows at (0,16) up, (16,16) down, (32,16) left,
    (48,16) right."""
    img = Image(64, 32)
    check = [(3.5, 7.5), (6, 10), (10.5, 4)]

    def draw_check(ox, color):
        for (ax, ay), (bx, by) in zip(check, check[1:]):
            img.fill_shape(ox, 0, ox + 14, 14, thick_segment(ox + ax, ay, ox + bx, by, 1.1), color)

    draw_check(0, rgba("#9aa7b7"))
    img.fill_shape(16, 0, 30, 14, rounded_rect(16.5, 0.5, 29.5, 13.5, 3), ACCENT)
    draw_check(16, WHITE)
    img.fill_shape(32, 0, 40, 10, triangle((33, 1), (38.5, 5), (33, 9)), rgba("#c9d2dd"))
    arrow = rgba("#c9d2dd")
    img.fill_shape(0, 16, 12, 28, triangle((2.5, 24.5), (6, 19.5), (9.5, 24.5)), arrow)
    img.fill_shape(16, 16, 28, 28, triangle((18.5, 19.5), (25.5, 19.5), (22, 24.5)), arrow)
    img.fill_shape(32, 16, 44, 28, triangle((40.5, 18.5), (35.5, 22), (40.5, 25.5)), arrow)
    img.fill_shape(48, 16, 60, 28, triangle((51.5, 18.5), (56.5, 22), (51.5, 25.5)), arrow)
    img.write("CE.png")


def main():
    os.makedirs(OUT, exist_ok=True)
    background()
    badge()
    buttons()
    common_elements()
    return 0


if __name__ == "__main__":
    sys.exit(main())
