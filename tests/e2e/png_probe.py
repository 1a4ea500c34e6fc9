#!/usr/bin/env python3
"""Counts pixels of a PNG frame dump: the message window's frame colour
(96, 0, 96) and bright ink inside that frame's bounding box; or, with
--green, the pixels whose green leads red and blue by 40 or more in the
top quarter and in the bottom half.
usage: png_probe.py FILE  ->  prints "frame N ink M".
       png_probe.py --green FILE  ->  prints "top N bottom M of P"."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit('not a PNG file')
    pos, idat, width, height, ctype = 8, b'', 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, ctype = struct.unpack('>IIBB', body[:10])
            if depth != 8 or ctype not in (2, 6):
                raise SystemExit('unexpected PNG format')
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows


def main():
    width, height, bpp, rows = read_png(sys.argv[1])
    frame = []
    for y in range(height):
        row = rows[y]
        for x in range(width):
            r, g, b = row[x * bpp], row[x * bpp + 1], row[x * bpp + 2]
            if r == 96 and g == 0 and b == 96:
                frame.append((x, y))
    ink = 0
    if frame:
        left = min(p[0] for p in frame)
        right = max(p[0] for p in frame)
        top = min(p[1] for p in frame)
        bottom = max(p[1] for p in frame)
        for y in range(top, bottom + 1):
            row = rows[y]
            for x in range(left, right + 1):
                r, g, b = row[x * bpp], row[x * bpp + 1], row[x * bpp + 2]
                if g > 200 and r > 200 and b > 200:
                    ink += 1
    print('frame %d ink %d' % (len(frame), ink))


def green():
    width, height, bpp, rows = read_png(sys.argv[2])
    halves = [0, 0]
    for y in range(height):
        row = rows[y]
        for x in range(width):
            r, g, b = row[x * bpp], row[x * bpp + 1], row[x * bpp + 2]
            if g >= r + 40 and g >= b + 40:
                if y < height // 4:
                    halves[0] += 1
                elif y >= height // 2:
                    halves[1] += 1
    print('top %d bottom %d of %d' % (halves[0], halves[1], width * height // 2))


if len(sys.argv) > 2 and sys.argv[1] == '--green':
    green()
else:
    main()
