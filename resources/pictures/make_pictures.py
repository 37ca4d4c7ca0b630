#!/usr/bin/env python3
"""Draws the pictures the program and the 3-D libraries carry compiled in, as BMP
files beside this script: the canvas bar's picture buttons (bitmaps 163 to 172, up
and pressed), the 3-D libraries' View button (bitmap 131), the About dialog's icon
(128) and picture (184). The files are committed; run this only to change them.

    resources/pictures/make_pictures.py
"""
import math
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


def write_bmp(name, width, height, palette, pixels):
    """A bottom-up BMP with a colour table: 4 bits per pixel for up to 16 colours, else 8."""
    bits = 4 if len(palette) <= 16 else 8
    # A 4-bit table always has 16 entries; an 8-bit one as many as it uses, and the
    # pixels follow right after it, where readers that count the entries look.
    colours = 16 if bits == 4 else len(palette)
    table = list(palette) + [(0, 0, 0)] * (colours - len(palette))
    stride = (width * bits + 31) // 32 * 4
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        if bits == 4:
            for x in range(0, width, 2):
                hi = pixels[y][x]
                lo = pixels[y][x + 1] if x + 1 < width else 0
                row.append(hi << 4 | lo)
        else:
            row.extend(pixels[y])
        row.extend(b"\0" * (stride - len(row)))
        rows += row
    offset = 14 + 40 + 4 * colours
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, 0 if bits == 4 else colours, 0)
    # Colour table entries are blue, green, red, reserved.
    entries = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in table)
    (HERE / name).write_bytes(header + info + entries + bytes(rows))


def canvas(width, height, fill):
    return [[fill] * width for _ in range(height)]


# ---------------------------------------------------------------- canvas bar buttons

GREY, WHITE, DARK, BLACK = 0, 1, 2, 3
BUTTON_PALETTE = [(192, 192, 192), (255, 255, 255), (128, 128, 128), (0, 0, 0)]
SIDE = 20  # the bar's upper half: a third of the 60-pixel tool bar, halved


def button_face(pressed):
    p = canvas(SIDE, SIDE, GREY)
    light, shade = (DARK, WHITE) if pressed else (WHITE, DARK)
    for i in range(SIDE):
        p[0][i] = light
        p[i][0] = light
        p[SIDE - 1][i] = BLACK if not pressed else shade
        p[i][SIDE - 1] = BLACK if not pressed else shade
    for i in range(1, SIDE - 1):
        p[SIDE - 2][i] = shade if not pressed else GREY
        p[i][SIDE - 2] = shade if not pressed else GREY
    if pressed:
        for i in range(1, SIDE - 1):
            p[1][i] = BLACK
            p[i][1] = BLACK
    return p


def triangle(p, tip_x, base_x, top, bottom, dx=0, dy=0):
    """A filled triangle pointing left (tip_x < base_x) or right, over rows top..bottom."""
    mid = (top + bottom) / 2
    half = (bottom - top) / 2
    for y in range(top, bottom + 1):
        reach = abs(base_x - tip_x) * (1 - abs(y - mid) / (half + 0.5))
        for x in range(min(tip_x, base_x), max(tip_x, base_x) + 1):
            if abs(x - base_x) <= reach:
                p[y + dy][x + dx] = BLACK


def down_triangle(p, left, right, top, dx=0, dy=0):
    for k, y in enumerate(range(top, top + (right - left) // 2 + 1)):
        for x in range(left + k, right - k + 1):
            p[y + dy][x + dx] = BLACK


def bar(p, x, top, bottom, dx=0, dy=0):
    for y in range(top, bottom + 1):
        p[y + dy][x + dx] = BLACK
        p[y + dy][x + 1 + dx] = BLACK


def buttons():
    glyphs = {
        (163, "start"): lambda p, d: (bar(p, 5, 5, 14, d, d), triangle(p, 8, 14, 5, 14, d, d)),
        (165, "up"): lambda p, d: triangle(p, 7, 12, 5, 14, d, d),
        (167, "down"): lambda p, d: triangle(p, 12, 7, 5, 14, d, d),
        (169, "end"): lambda p, d: (triangle(p, 11, 5, 5, 14, d, d), bar(p, 13, 5, 14, d, d)),
        (171, "list"): lambda p, d: down_triangle(p, 5, 14, 7, d, d),
    }
    for (up_id, name), draw in glyphs.items():
        for pressed, rid in ((False, up_id), (True, up_id + 1)):
            p = button_face(pressed)
            draw(p, 1 if pressed else 0)
            state = "pressed" if pressed else "up"
            write_bmp(f"bitmap_{rid}_{name}_{state}.bmp", SIDE, SIDE, BUTTON_PALETTE, p)


# ---------------------------------------------------------------- View button (131)

VIEW_ROWS = [
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "............###############.....",
    "...........##............##.....",
    "..........#.#...........#.#.....",
    ".........#..#..........#..#.....",
    "........#...#.........#...#.....",
    ".......#....#........#....#.....",
    "......###############.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....###############.....",
    "......#....#........#....#......",
    "......#...#.........#...#.......",
    "......#..#..........#..#........",
    "......#.#...........#.#.........",
    "......##............##..........",
    "......###############...........",
    "........................aa......",
    "..........................a.....",
    "....aaaaaaaaaaaaaaaaaaaaaaaa....",
    ".........................a......",
    "........................a.......",
]


def view_button():
    # A wire cube over a turning arrow, on the button's grey.
    index = {".": 0, "#": 1, "a": 2}
    p = [[index[c] for c in row] for row in VIEW_ROWS]
    write_bmp("bitmap_131_view.bmp", 32, 32, [(192, 192, 192), (0, 0, 0), (0, 0, 160)], p)


# ---------------------------------------------------------------- About: icon 128 and picture 184

def dial(p, cx, cy, radius, face, rim, tick, needle, needle_angle):
    for y in range(len(p)):
        for x in range(len(p[0])):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= radius - 2:
                p[y][x] = face
            elif d <= radius:
                p[y][x] = rim
    # Ticks over the upper 270 degrees, from lower left to lower right.
    for k in range(7):
        a = math.radians(225 - k * 45)
        for r in range(int(radius * 0.65), int(radius - 2)):
            p[int(cy - r * math.sin(a))][int(cx + r * math.cos(a))] = tick
    a = math.radians(needle_angle)
    for r10 in range(0, int(radius * 0.75) * 10):
        r = r10 / 10
        x, y = cx + r * math.cos(a), cy - r * math.sin(a)
        p[int(y)][int(x)] = needle
        p[int(y)][int(x + 0.5)] = needle


def icon():
    palette = [(192, 192, 192), (0, 0, 64), (255, 255, 255), (255, 200, 0), (220, 30, 30), (0, 0, 0)]
    p = canvas(32, 32, 0)
    dial(p, 16, 16, 15, 1, 2, 3, 4, 60)
    # The hub.
    for y in range(14, 18):
        for x in range(14, 18):
            p[y][x] = 2
    write_bmp("icon_128.bmp", 32, 32, palette, p)


def about_picture():
    width, height = 120, 72
    # Sky from deep blue at the top to pale at the horizon, then the dial and a bird.
    palette = [(int(20 + 150 * k / 47), int(40 + 160 * k / 47), int(110 + 140 * k / 47)) for k in range(48)]
    ground, face, rim, tick, needle, bird, white = range(48, 55)
    palette += [(60, 70, 50), (16, 24, 40), (200, 200, 200), (255, 200, 0), (220, 30, 30), (40, 28, 20),
                (255, 255, 255)]
    p = [[min(47, y * 47 // 50) for _ in range(width)] for y in range(height)]
    for y in range(52, height):
        for x in range(width):
            p[y][x] = ground
    dial(p, 36, 44, 24, face, rim, tick, needle, 40)
    for y in range(42, 47):
        for x in range(34, 39):
            p[y][x] = white
    # A kestrel hovering: body, spread wings and fanned tail.
    cx, cy = 86, 22
    for y in range(height):
        for x in range(width):
            dx, dy = x - cx, y - cy
            body = (dx / 3.5) ** 2 + (dy / 9) ** 2 <= 1
            wing = abs(dy + abs(dx) * 0.35) <= 2.2 - abs(dx) * 0.06 and abs(dx) <= 28
            tail = 6 <= dy <= 15 and abs(dx) <= 1 + (dy - 6) * 0.45
            head = dx ** 2 + (dy + 9) ** 2 <= 7
            if body or wing or tail or head:
                p[y][x] = bird
    write_bmp("bitmap_184_about.bmp", width, height, palette, p)


if __name__ == "__main__":
    buttons()
    view_button()
    icon()
    about_picture()
