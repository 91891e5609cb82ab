#!/usr/bin/env python3
"""Draws the program's icon and writes it as a .ico file: a 32x32 image of 32
bits per pixel (with alpha) and the same picture drawn again for 16x16 in 16
colours, which Windows takes for the small icon (title bar, task bar, lists)
instead of shrinking the large one; Windows scales between the two for other
sizes. The picture: a rounded tile of blue squares, one of them an orange
square being laid into its place.

    make_icon.py OUTPUT.ico
"""
import struct
import sys

SIZE = 32


def inside_rounded(x, y, left, top, right, bottom, radius):
    """Whether the pixel centre (x + .5, y + .5) lies in the rounded rectangle."""
    cx, cy = x + 0.5, y + 0.5
    if not (left <= cx <= right and top <= cy <= bottom):
        return False
    nx = min(max(cx, left + radius), right - radius)
    ny = min(max(cy, top + radius), bottom - radius)
    return (cx - nx) ** 2 + (cy - ny) ** 2 <= radius ** 2


def pixel(x, y):
    """Colour (r, g, b, a) of one pixel, y counted from the top."""
    # The orange square sits raised up and to the right of its gap.
    if inside_rounded(x, y, 19, 3, 29, 13, 2):
        if inside_rounded(x, y, 20, 4, 28, 12, 1.5):
            return (250, 160, 40, 255)
        return (150, 80, 10, 255)
    # Drop shadow of the orange square.
    if inside_rounded(x, y, 21, 5, 31, 15, 2):
        shadow = (0, 0, 0, 90)
    else:
        shadow = None
    if not inside_rounded(x, y, 1, 7, 25, 31, 4):
        return shadow or (0, 0, 0, 0)
    if not inside_rounded(x, y, 2, 8, 24, 30, 3):
        return (20, 50, 110, 255)
    # Three by three squares of 6 pixels with 1-pixel grout from x=3, y=9.
    cell_x, off_x = divmod(x - 3, 7)
    cell_y, off_y = divmod(y - 9, 7)
    on_grout = off_x == 6 or off_y == 6 or not (0 <= cell_x <= 2 and 0 <= cell_y <= 2)
    if on_grout:
        return (235, 240, 250, 255)
    if (cell_x, cell_y) == (2, 0):  # the gap the orange square belongs in
        return (60, 70, 90, 255)
    light = (cell_x + cell_y) % 2 == 0
    return (60, 120, 210, 255) if light else (40, 90, 180, 255)


# The small picture, pixel by pixel, top row first: the tile's border (B),
# grout (g), light and dark squares (L, D), the gap (G) and the orange square
# (O) with its rim (o); "." is transparent.
SMALL = (
    ".........oooooo.",
    ".........oOOOOo.",
    ".........oOOOOo.",
    ".BBBBBBBBoOOOOo.",
    "BLLLgDDDgoOOOOo.",
    "BLLLgDDDgoooooo.",
    "BLLLgDDDgGGGB...",
    "BgggggggggggB...",
    "BDDDgLLLgDDDB...",
    "BDDDgLLLgDDDB...",
    "BDDDgLLLgDDDB...",
    "BgggggggggggB...",
    "BLLLgDDDgLLLB...",
    "BLLLgDDDgLLLB...",
    "BLLLgDDDgLLLB...",
    ".BBBBBBBBBBB....",
)
SMALL_COLOURS = {
    ".": (0, 0, 0),
    "B": (20, 50, 110),
    "g": (235, 240, 250),
    "L": (60, 120, 210),
    "D": (40, 90, 180),
    "G": (60, 70, 90),
    "O": (250, 160, 40),
    "o": (150, 80, 10),
}


def mask_rows(transparent, size):
    """The AND mask, bottom-up, each row padded to 32 bits."""
    rows = []
    stride = (size + 31) // 32 * 4
    for y in reversed(range(size)):
        bits = 0
        for x in range(size):
            bits = (bits << 1) | (1 if transparent(x, y) else 0)
        bits <<= stride * 8 - size
        rows.append(bits.to_bytes(stride, "big"))
    return b"".join(rows)


def large_image():
    rows = []
    for y in reversed(range(SIZE)):  # bottom-up
        row = bytearray()
        for x in range(SIZE):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    xor = b"".join(rows)
    and_mask = mask_rows(lambda x, y: pixel(x, y)[3] == 0, SIZE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    return header + xor + and_mask


def small_image():
    size = len(SMALL)
    keys = list(SMALL_COLOURS)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in SMALL_COLOURS.values())
    palette += bytes(4 * (16 - len(keys)))
    xor = bytearray()
    for y in reversed(range(size)):
        line = [keys.index(c) for c in SMALL[y]]
        xor += bytes((line[i] << 4) | line[i + 1] for i in range(0, size, 2))
    and_mask = mask_rows(lambda x, y: SMALL[y][x] == ".", size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(and_mask),
                         0, 0, 16, 0)
    return header + palette + bytes(xor) + and_mask


def icon_bytes():
    # (width, colour count (0: more than 256), bits per pixel, image)
    images = [(SIZE, 0, 32, large_image()), (len(SMALL), 16, 4, small_image())]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for width, colours, bits, image in images:
        entries += struct.pack("<BBBBHHII", width, width, colours, 0, 1, bits, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(image for *_, image in images)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(icon_bytes())


if __name__ == "__main__":
    main()
