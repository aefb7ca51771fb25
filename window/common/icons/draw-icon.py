#!/usr/bin/env python3
"""Redraws the ruvodavedor icon.

The small images are pixel art: at 16 and 32 pixels a scaled-down vector
drawing turns to mush, so each size is placed by hand, pixel by pixel.
They use a shared palette of classic 16-colour shades so the 4-bit .ico
entries lose nothing, and the monochrome entry keeps the same shapes in
plain black.  The large theme sizes are rendered from ruvodavedor.svg,
which follows the 32-pixel drawing on a 32-unit grid.

Run from anywhere; it writes next to itself.  Needs icotool (icoutils)
and rsvg-convert (librsvg2-bin) for the .ico and the large sizes.
"""

import pathlib
import struct
import subprocess
import zlib

HERE = pathlib.Path(__file__).resolve().parent

# Index 0 is the see-through background in both palettes.
TRANSPARENT = "."
COLOURS = {
    TRANSPARENT: (0, 0, 0),
    "K": (0, 0, 0),        # outline and text
    "g": (128, 128, 128),  # drop shadow
    "Y": (255, 255, 0),    # first cell
    "C": (0, 255, 255),    # second cell
    "R": (255, 0, 0),      # arrow
    "L": (0, 255, 0),      # joined bar
    "O": (128, 128, 0),    # text on the first cell at 16 px
    "T": (0, 128, 128),    # text on the second cell at 16 px
    "G": (0, 128, 0),      # text on the joined bar at 16 px
}
MONO_COLOURS = {TRANSPARENT: (255, 255, 255), "K": (0, 0, 0)}


class Canvas:
    def __init__(self, size):
        self.rows = [[TRANSPARENT] * size for _ in range(size)]

    def fill(self, x0, y0, x1, y1, colour):
        """Paints the inclusive rectangle (x0, y0)-(x1, y1)."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.rows[y][x] = colour

    def cell(self, x0, y0, x1, y1, inside, shadow):
        """An outlined box; inside=None leaves the middle see-through."""
        if shadow:
            self.fill(x0 + 1, y0 + 1, x1 + 1, y1 + 1, shadow)
        self.fill(x0, y0, x1, y1, "K")
        self.fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside or TRANSPARENT)


def draw_32(mono):
    c = Canvas(32)
    shadow = None if mono else "g"
    c.cell(1, 1, 13, 9, None if mono else "Y", shadow)
    c.cell(17, 1, 29, 9, None if mono else "C", shadow)
    for x0, x1, y in ((4, 10, 4), (4, 8, 6), (20, 26, 4), (20, 24, 6)):
        c.fill(x0, y, x1, y, "K")

    # Odd widths keep the arrow on pixel column 15, the middle of the gap
    # between the cells; an even width would sit half a pixel off.
    red = "K" if mono else "R"
    c.fill(13, 11, 17, 11, "K")
    c.fill(13, 12, 17, 12, "K")
    c.fill(14, 12, 16, 12, red)
    c.fill(9, 13, 21, 13, "K")
    c.fill(14, 13, 16, 13, red)
    for half, y in zip(range(5, -1, -1), range(14, 20)):
        c.fill(15 - half, y, 15 + half, y, "K")
        if half:
            c.fill(16 - half, y, 14 + half, y, red)

    c.cell(1, 21, 29, 29, None if mono else "L", shadow)
    c.fill(4, 25, 25, 25, "K")
    return c


def draw_16():
    # No outline on the arrow and shaded rather than black text: at this
    # size black strokes outweigh everything else.
    c = Canvas(16)
    c.cell(0, 0, 6, 4, "Y", "g")
    c.cell(8, 0, 14, 4, "C", "g")
    c.fill(2, 2, 4, 2, "O")
    c.fill(10, 2, 12, 2, "T")
    for half, y in zip(range(3, -1, -1), range(6, 10)):
        c.fill(7 - half, y, 7 + half, y, "R")
    c.cell(0, 10, 14, 14, "L", "g")
    c.fill(2, 12, 11, 12, "G")
    return c


def write_png(path, canvas, colours, depth):
    keys = list(colours)
    index = {k: i for i, k in enumerate(keys)}
    per_byte = 8 // depth
    raw = bytearray()
    for row in canvas.rows:
        raw.append(0)  # filter: none
        for start in range(0, len(row), per_byte):
            byte = 0
            for k in row[start:start + per_byte]:
                byte = (byte << depth) | index[k]
            raw.append(byte << depth * (per_byte - len(row[start:start + per_byte])))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    size = len(canvas.rows)
    path.write_bytes(
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, depth, 3, 0, 0, 0))
        + chunk(b"PLTE", b"".join(bytes(colours[k]) for k in keys))
        + chunk(b"tRNS", b"\x00")
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b""))


def main():
    mono = HERE / "ruvodavedor-32-mono.png"
    big = HERE / "ruvodavedor-32.png"
    small = HERE / "ruvodavedor-16.png"
    write_png(mono, draw_32(mono=True), MONO_COLOURS, 1)
    write_png(big, draw_32(mono=False), COLOURS, 4)
    write_png(small, draw_16(), COLOURS, 4)

    subprocess.run(["icotool", "--create", "--output", str(HERE / "ruvodavedor.ico"),
                    "--bit-depth=1", str(mono),
                    "--bit-depth=4", str(big),
                    "--bit-depth=4", str(small)], check=True)
    for size in (48, 64, 128, 256):
        subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                        "--output", str(HERE / f"ruvodavedor-{size}.png"),
                        str(HERE / "ruvodavedor.svg")], check=True)


if __name__ == "__main__":
    main()
