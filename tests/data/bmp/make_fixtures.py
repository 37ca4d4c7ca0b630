#!/usr/bin/env python3
"""Writes the BMP fixtures of the picture reader tests (run from this folder)."""
import struct

W, H = 5, 3  # odd width: every depth needs row padding


def bmp(bits, rows, palette=b"", colours_used=0, height=H, width=W, compression=0,
        header_size=40, planes=1, file_size=None, image_size=0):
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, planes, bits, compression,
                       image_size, 2835, 2835, colours_used, 0)
    info += b"\0" * (header_size - 40)
    body = info + palette + rows
    size = 14 + len(body) if file_size is None else file_size
    return b"BM" + struct.pack("<IHHI", size, 0, 0, 14 + len(info) + len(palette)) + body


def pack_rows(index_rows, bits):
    out = b""
    for row in index_rows:
        acc, n, data = 0, 0, bytearray()
        for v in row:
            if bits == 24:
                data += bytes(v)
                continue
            acc = (acc << bits) | v
            n += bits
            if n == 8:
                data.append(acc)
                acc, n = 0, 0
        if n:
            data.append(acc << (8 - n))
        while len(data) % 4:
            data.append(0)
        out += bytes(data)
    return out


def bottom_up(pixel):
    return [[pixel(x, y) for x in range(W)] for y in reversed(range(H))]


def palette(entries):
    return b"".join(bytes((b, g, r, 0)) for (r, g, b) in entries)


def p1(x, y): return (x + y) % 2
def p4(x, y): return (x + 2 * y) % 16
def p8(x, y): return x * 10 + y * 50
def rgb8(i): return (i, 255 - i, (i * 7) & 255)
def rgb24(x, y): return (x * 40, y * 80, 200)


files = {
    "one_bit.bmp": bmp(1, pack_rows(bottom_up(p1), 1), palette([(0, 0, 0), (255, 255, 255)])),
    "four_bit.bmp": bmp(4, pack_rows(bottom_up(p4), 4),
                        palette([(i * 16, 255 - i * 16, i) for i in range(16)])),
    "eight_bit.bmp": bmp(8, pack_rows(bottom_up(p8), 8), palette([rgb8(i) for i in range(256)])),
    "eight_bit_4_colours.bmp": bmp(8, pack_rows(bottom_up(lambda x, y: (x + y) % 4), 8),
                                   palette([rgb8(i) for i in range(4)]), colours_used=4),
    "twenty_four_bit.bmp": bmp(24, pack_rows(bottom_up(lambda x, y: rgb24(x, y)[::-1]), 24)),
    "twenty_four_top_down.bmp": bmp(24, pack_rows([[rgb24(x, y)[::-1] for x in range(W)]
                                                   for y in range(H)], 24), height=-H),
    "thirty_two_bit.bmp": bmp(32, b"".join(bytes((200, y * 80, x * 40, 0))
                                           for y in reversed(range(H)) for x in range(W))),
}

good24 = files["twenty_four_bit.bmp"]
bad = {
    "short.bmp": b"BM\x10\0\0\0\0\0",
    "not_bm.bmp": b"XM" + good24[2:],
    "file_size_too_small.bmp": good24[:2] + struct.pack("<I", 20) + good24[6:],
    "too_many_colours.bmp": bmp(8, pack_rows(bottom_up(p8), 8), palette([rgb8(i) for i in range(256)]),
                                colours_used=100000),
    "truncated_pixels.bmp": bmp(24, pack_rows(bottom_up(lambda x, y: rgb24(x, y)[::-1]), 24)[:-10]),
    "truncated_palette.bmp": bmp(8, b"", palette([rgb8(i) for i in range(20)])),
    "huge_dimensions.bmp": bmp(24, b"\0" * 64, width=100000, height=100000),
    "negative_width.bmp": bmp(24, b"\0" * 64, width=-5),
    "zero_height.bmp": bmp(24, b"\0" * 64, height=0),
    "min_height.bmp": bmp(24, b"\0" * 64, height=-2**31),
    "odd_bit_count.bmp": bmp(7, b"\0" * 64),
    "two_planes.bmp": bmp(24, pack_rows(bottom_up(lambda x, y: rgb24(x, y)[::-1]), 24), planes=2),
    "huge_header_size.bmp": bmp(24, b"\0" * 64, header_size=40)[:14] + struct.pack("<I", 0xFFFFFFF0)
                            + bmp(24, b"\0" * 64)[18:],
    "rle_size_past_end.bmp": bmp(8, b"\0\1", palette([rgb8(i) for i in range(256)]), compression=1,
                                 image_size=5000),
    "unknown_compression.bmp": bmp(24, b"\0" * 64, compression=9),
}

for name, data in files.items():
    open(name, "wb").write(data)
for name, data in bad.items():
    open("bad/" + name, "wb").write(data)
