#!/usr/bin/env python3
"""Writes the definition-string seeds of the definition_readers corpus: the
definition of every graph-kind line (profile plot, time trace, x-y plot) of the
demonstration contract as the contract reader marks it, and a profile of a hundred
names, so each kind's parser starts from a definition it takes whole.

    tests/fuzz/make_definition_readers_seeds.py
"""
import pathlib

from make_plugin_graphics_seeds import ROOT, graphic_lines, mark

OUT = ROOT / "tests" / "data" / "fuzz" / "definition_readers"
KINDS = ("profileplot", "timetrace", "xyplot")


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for line in graphic_lines():
        fields = mark(line).split(b"\xff", 5)
        library = fields[2].decode().lower().removesuffix(".dll")
        if library not in KINDS:
            continue
        definition = fields[5].lstrip()
        (OUT / f"{library}_{fields[0].decode()}.txt").write_bytes(definition)
        if fields[0] == b"50":
            # Trace count and names follow the two position title lines.
            names = b"\xff".join(b"n%d" % n for n in range(100))
            many = definition.replace(b"\xff2\xffCoolant\xffExhaust\xff", b"\xff100\xff" + names + b"\xff", 1)
            if many == definition:
                raise SystemExit("profile line 50 has no two trace names to widen")
            (OUT / "profileplot_100_names.txt").write_bytes(many)


if __name__ == "__main__":
    main()
