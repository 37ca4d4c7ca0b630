#!/usr/bin/env python3
"""Writes the plugin_graphics seed corpus from the demonstration contract: one seed
per graphic line, so every library starts from a definition it takes.

Seed layout (see plugin_graphics_fuzz.cpp): library index, switches, window width
and height codes, the definition (commas outside quotes marked as the contract
reader marks them), NUL, two 32-bit values, then the bytes a graphic loads.

    tests/fuzz/make_plugin_graphics_seeds.py
"""
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parents[2]
CONTRACT = ROOT / "resources" / "contracts" / "KESTREL-DEMO.CCF"
OUT = ROOT / "tests" / "data" / "fuzz" / "plugin_graphics"

LIBRARIES = ["profileplot", "timetrace", "xyplot", "dialmeter", "bulbcolumn", "levelstrip",
             "readout", "imageflag", "statelabel", "surfacechart", "spacepoint"]
EDIT, CONNECTED, PRINT, ACCEPT = 0x01, 0x02, 0x04, 0x08


def mark(line: bytes) -> bytes:
    """Commas outside quotes become 0xFF, an opening quote 0xFE, a closing one a blank."""
    out, quoted = bytearray(), False
    for c in line:
        if c == ord('"'):
            out.append(0x20 if quoted else 0xFE)
            quoted = not quoted
        elif c == ord(',') and not quoted:
            out.append(0xFF)
        else:
            out.append(c)
    return bytes(out)


def graphic_lines():
    in_table = False
    for raw in CONTRACT.read_bytes().splitlines():
        line = raw.rstrip(b"\r")
        if line.startswith(b"["):
            in_table = line.strip() == b"[GRAPHIC]"
            continue
        if in_table and line and not line.startswith(b"/"):
            yield line


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for n, line in enumerate(graphic_lines()):
        fields = mark(line).split(b"\xff", 5)
        gid, library = fields[0].decode(), fields[2].decode().lower().removesuffix(".dll")
        definition = fields[5].lstrip()
        switches = [0, EDIT, EDIT | PRINT, CONNECTED | ACCEPT][n % 4] | ((n % 7) << 4)
        width, height = int(fields[3]) // 2, int(fields[4]) // 2
        values = struct.pack("<ii", 40 + 97 * n, 15 + 31 * n)
        # The 3-D kinds keep their camera: scale, distance, rotation, elevation.
        saved = struct.pack("<ddii", 800.0, 250.5, 135, 75) if library in ("surfacechart", "spacepoint") else b""
        seed = bytes([LIBRARIES.index(library), switches, min(width, 255), min(height, 255)])
        seed += definition + b"\0" + values + saved
        (OUT / f"{library}_{gid}.bin").write_bytes(seed)


if __name__ == "__main__":
    main()
