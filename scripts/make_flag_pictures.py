#!/usr/bin/env python3
"""Writes the image flag's sample pictures into resources/media: two 32 x 32
24-bit bitmaps of a lamp, dark (off) and lit (on). Run once; the files are committed."""
import os
import struct

SIZE = 32


def bmp(pixels):
    """pixels[y][x] = (r, g, b), top row first; a bottom-up 24-bit BMP file."""
    height, width = len(pixels), len(pixels[0])
    row_bytes = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(row_bytes - len(line))
        body += line
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(body), 0, 0, 14 + len(info))
    return header + info + body


def lamp(lit):
    face = (40, 200, 60) if lit else (70, 70, 70)
    rim = (10, 90, 20) if lit else (30, 30, 30)
    back = (20, 24, 28)
    c = (SIZE - 1) / 2
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            row.append(face if d < 11 else rim if d < 14 else back)
        rows.append(row)
    return rows


def main():
    media = os.path.join(os.path.dirname(__file__), '..', 'resources', 'media')
    for name, lit in (('lamp_off.bmp', False), ('lamp_on.bmp', True)):
        with open(os.path.join(media, name), 'wb') as f:
            f.write(bmp(lamp(lit)))


if __name__ == '__main__':
    main()
