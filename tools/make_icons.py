#!/usr/bin/env python3
"""Draws the application's icons and writes them into icons/.

The mark: a rounded dark square (#0f172a) carrying an indigo (#6366f1) "Q": a ring with a short
tail through its lower right. Drawn from distance functions with analytic anti-aliasing, so
every size is rendered directly rather than scaled.

Writes icons/32x32.png, icons/128x128.png, icons/128x128@2x.png (256 px), icons/icon.ico (32,
16, 24, 48, 64 and 256 px, uncompressed 32-bit images, in that order), icons/icon.icns, and
icons/hicolor/<N>x<N>.png at the sizes that menus, docks and launchers of Linux desktops look
for in the hicolor icon theme (16, 24, 32, 48, 64, 128 and 256 px).
Standard library only: PNG, ICO and ICNS are written here.

Usage: tools/make_icons.py [output folder]   (default: icons/ beside tools/)
"""

import math
import pathlib
import struct
import sys
import zlib

GROUND = (0x0F, 0x17, 0x2A)
INDIGO = (0x63, 0x66, 0xF1)
ICO_SIZES = (32, 16, 24, 48, 64, 256)
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)


def rounded_square_distance(x, y, half, radius):
    """Signed distance to a square of half-width `half` centred on 0, corners of `radius`."""
    qx = abs(x) - (half - radius)
    qy = abs(y) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def segment_distance(x, y, ax, ay, bx, by):
    """Distance to the segment from (ax, ay) to (bx, by)."""
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def coverage(distance, pixel):
    """Share of a pixel covered by the shape whose signed distance at its centre is given."""
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def render(size):
    """RGBA rows (bytes) of the mark at `size` x `size` pixels."""
    # Small sizes get relatively heavier strokes, so the mark stays legible at 16 px.
    stroke = 0.13 if size >= 48 else 0.16 if size >= 24 else 0.19
    ring_radius = 0.27
    half = 0.5 - (0.0 if size < 32 else 0.02)
    corner = 0.22
    tail = (0.10, 0.10, 0.33, 0.33)  # from inside the ring out past its lower right
    pixel = 1.0 / size
    rows = []
    for j in range(size):
        row = bytearray()
        y = (j + 0.5) / size - 0.5
        for i in range(size):
            x = (i + 0.5) / size - 0.5
            ground = coverage(rounded_square_distance(x, y, half, corner), pixel)
            ring = abs(math.hypot(x, y) - ring_radius) - stroke / 2
            stem = segment_distance(x, y, *tail) - stroke / 2
            mark = coverage(min(ring, stem), pixel) * ground
            colour = [round(g + (m - g) * mark) for g, m in zip(GROUND, INDIGO)]
            row += bytes(colour + [round(255 * ground)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_image(size, rows):
    """One icon image: a BITMAPINFOHEADER, BGRA rows bottom-up, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for i in range(size):
            r, g, b, a = row[4 * i:4 * i + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for i in range(size):
            if row[4 * i + 3] == 0:
                line[i // 8] |= 0x80 >> (i % 8)
        mask += line
    return header + bytes(pixels) + bytes(mask)


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        dimension = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(image),
                                 offset + len(data))
        data += image
    return directory + data


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "icons")
    out.mkdir(parents=True, exist_ok=True)
    rendered = {}

    def rows_of(size):
        if size not in rendered:
            rendered[size] = render(size)
        return rendered[size]

    pngs = {size: png(size, rows_of(size))
            for size in sorted({*HICOLOR_SIZES, 512, 1024})}
    (out / "32x32.png").write_bytes(pngs[32])
    (out / "128x128.png").write_bytes(pngs[128])
    (out / "128x128@2x.png").write_bytes(pngs[256])
    (out / "icon.ico").write_bytes(ico([(s, ico_image(s, rows_of(s))) for s in ICO_SIZES]))
    # PNG-based ICNS entries: 16, 32, 64, 128, 256, 512 px and the @2x variants.
    (out / "icon.icns").write_bytes(icns([
        (b"icp4", pngs[16]), (b"icp5", pngs[32]), (b"icp6", pngs[64]),
        (b"ic07", pngs[128]), (b"ic08", pngs[256]), (b"ic09", pngs[512]),
        (b"ic11", pngs[32]), (b"ic12", pngs[64]), (b"ic13", pngs[256]),
        (b"ic14", pngs[512]), (b"ic10", pngs[1024]),
    ]))
    hicolor = out / "hicolor"
    hicolor.mkdir(exist_ok=True)
    for size in HICOLOR_SIZES:
        (hicolor / f"{size}x{size}.png").write_bytes(pngs[size])


if __name__ == "__main__":
    main()
