#!/usr/bin/env python3
"""Draws the program's icon and writes it as a .ico file: one 32x32 image,
32 bits per pixel. The picture: a rounded tile of blue squares, one of them
an orange square being laid into its place.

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


def icon_bytes():
    rows = []
    mask_rows = []
    for y in reversed(range(SIZE)):  # bottom-up
        row = bytearray()
        mask = 0
        for x in range(SIZE):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a))
            mask = (mask << 1) | (1 if a == 0 else 0)
        rows.append(bytes(row))
        mask_rows.append(struct.pack(">I", mask))
    xor = b"".join(rows)
    and_mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    image = header + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(icon_bytes())


if __name__ == "__main__":
    main()
