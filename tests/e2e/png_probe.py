#!/usr/bin/env python3
"""Counts pixels of a PNG frame dump: the message window's frame colour
(96, 0, 96) and bright ink inside that frame's bounding box; or, with
--green, the pixels whose green leads red and blue by 40 or more in the
top quarter and in the bottom half, outside the mini map's window (the
display's 149 x 149 square at the top right of the 960 x 544 layout,
whose map picture is not the scene).
usage: png_probe.py FILE  ->  prints "frame N ink M".
       png_probe.py --green FILE  ->  prints "top N bottom M of P".
       png_probe.py --layout FILE X Y...  ->  prints the RRGGBB colour of
       each point X, Y of the 960 x 544 layout space, scaled to the frame.
       png_probe.py --ink FILE RRGGBB  ->  prints "box X0 Y0 X1 Y1 colour N
       ink M": the bounding box of the pixels of that colour (within 8 in
       each channel; all -1 without one), their number and the bright ink
       inside that box.
       png_probe.py --diff FILE FILE  ->  prints "differ N box X0 Y0 X1 Y1":
       the pixels that differ between two frames of one size and their
       bounding box in the 960 x 544 layout space (all -1 when none).
       png_probe.py --changed FILE OTHER RRGGBB  ->  prints "changed N
       colour M centre X Y": the pixels that differ between two frames of
       one size, those of them within 24 of the colour in FILE, and the
       centre of the latter's bounding box (-1 -1 for none).
       png_probe.py --tint FILE X Y W H RRGGBB...  ->  prints "tint N
       centre X Y" for each colour: the pixels of the rectangle X, Y, W, H
       of the frame that show the colour lit anywhere from a third to full
       (each channel within 12 of the colour scaled alike), and the centre
       of their bounding box (-1 -1 for none).
       png_probe.py --mask FILE MASK X Y SX SY INK BACK  ->  lays the grey
       mask MASK (make_test_data --text-mask) over the frame, its pixel
       one layout unit scaled by SX and SY, its top-left corner at layout
       point X, Y, and prints "ink A of B clear C of D": of the B frame
       pixels whose mask point is ink (grey 192 or more), the A nearer the
       colour INK than BACK (RRGGBB both); of the D whose mask points all
       around are clear, the C nearer BACK.
       png_probe.py --colour FILE RRGGBB [TOLERANCE]  ->  prints
       "match N of P box LEFT TOP RIGHT BOTTOM centre X Y": the pixels of
       the frame whose channels are each within TOLERANCE (8 unless given)
       of the colour, their bounding box and their centroid (the box and
       centre all -1 when none matches)."""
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


def read_xwd(path):
    """An X window dump as (width, height, 3, rows of RGB bytes)."""
    data = open(path, 'rb').read()
    if len(data) < 100:
        raise SystemExit('not an xwd dump')
    fields = struct.unpack('>25I', data[:100])
    (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_per_rgb,
     _entries, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit('unsupported xwd dump (version %d, format %d, %d bits a pixel)' %
                         (version, pixmap_format, bits_per_pixel))
    start = header_size + 12 * ncolors
    if start + bytes_per_line * height > len(data):
        raise SystemExit('xwd dump shorter than its header says')
    step = bits_per_pixel // 8
    order = 'little' if byte_order == 0 else 'big'

    def channel(value, mask):
        if mask == 0:
            return 0
        shift = (mask & -mask).bit_length() - 1
        return ((value & mask) >> shift) * 255 // (mask >> shift)

    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        out = bytearray(width * 3)
        for x in range(width):
            v = int.from_bytes(line[x * step:(x + 1) * step], order)
            out[x * 3] = channel(v, red_mask)
            out[x * 3 + 1] = channel(v, green_mask)
            out[x * 3 + 2] = channel(v, blue_mask)
        rows.append(out)
    return width, height, 3, rows


def read_image(path):
    with open(path, 'rb') as f:
        head = f.read(8)
    return read_png(path) if head == b'\x89PNG\r\n\x1a\n' else read_xwd(path)


def in_mini_map(x, y, width, height):
    """Whether a pixel of a frame lies in the mini map's window."""
    return x * 960 >= 812 * width and y * 544 < 149 * height


def size():
    width, height, _bpp, _rows = read_image(sys.argv[2])
    print('%d %d' % (width, height))


def region():
    path, x0, y0, w, h, colour = sys.argv[2], *map(int, sys.argv[3:7]), sys.argv[7]
    tolerance = int(sys.argv[8]) if len(sys.argv) > 8 else 8
    want = (int(colour[0:2], 16), int(colour[2:4], 16), int(colour[4:6], 16))
    width, height, bpp, rows = read_image(path)
    left, top = max(0, x0), max(0, y0)
    right, bottom = min(width, x0 + w), min(height, y0 + h)
    match = area = 0
    for y in range(top, bottom):
        row = rows[y]
        for x in range(left, right):
            area += 1
            px = row[x * bpp:x * bpp + 3]
            if all(abs(px[i] - want[i]) <= tolerance for i in range(3)):
                match += 1
    print('match %d of %d' % (match, area))


def colour():
    path, colour = sys.argv[2], sys.argv[3]
    tolerance = int(sys.argv[4]) if len(sys.argv) > 4 else 8
    want = (int(colour[0:2], 16), int(colour[2:4], 16), int(colour[4:6], 16))
    width, height, bpp, rows = read_image(path)
    match, sum_x, sum_y = 0, 0, 0
    left, top, right, bottom = width, height, -1, -1
    for y in range(height):
        row = rows[y]
        for x in range(width):
            px = row[x * bpp:x * bpp + 3]
            if all(abs(px[i] - want[i]) <= tolerance for i in range(3)):
                match += 1
                sum_x += x
                sum_y += y
                left, right = min(left, x), max(right, x)
                top, bottom = min(top, y), max(bottom, y)
    if match == 0:
        left = top = right = bottom = -1
    centre = (sum_x // match, sum_y // match) if match else (-1, -1)
    print('match %d of %d box %d %d %d %d centre %d %d' %
          (match, width * height, left, top, right, bottom, centre[0], centre[1]))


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
            if g >= r + 40 and g >= b + 40 and not in_mini_map(x, y, width, height):
                if y < height // 4:
                    halves[0] += 1
                elif y >= height // 2:
                    halves[1] += 1
    print('top %d bottom %d of %d' % (halves[0], halves[1], width * height // 2))


def layout():
    width, height, bpp, rows = read_image(sys.argv[2])
    values = list(map(float, sys.argv[3:]))
    out = []
    for x, y in zip(values[0::2], values[1::2]):
        px, py = min(width - 1, int(x * width / 960)), min(height - 1, int(y * height / 544))
        out.append('%02x%02x%02x' % tuple(rows[py][px * bpp:px * bpp + 3]))
    print(' '.join(out))


def is_ink(px):
    return px[0] > 200 and px[1] > 200 and px[2] > 200


def ink():
    path, colour = sys.argv[2], sys.argv[3]
    want = (int(colour[0:2], 16), int(colour[2:4], 16), int(colour[4:6], 16))
    width, height, bpp, rows = read_image(path)
    box, count = [width, height, -1, -1], 0
    for y in range(height):
        row = rows[y]
        for x in range(width):
            px = row[x * bpp:x * bpp + 3]
            if all(abs(px[i] - want[i]) <= 8 for i in range(3)):
                count += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    bright = 0
    if count == 0:
        box = [-1, -1, -1, -1]
    else:
        for y in range(box[1], box[3] + 1):
            row = rows[y]
            bright += sum(1 for x in range(box[0], box[2] + 1) if is_ink(row[x * bpp:x * bpp + 3]))
    print('box %d %d %d %d colour %d ink %d' % (*box, count, bright))


def diff():
    wa, ha, bpp_a, rows_a = read_image(sys.argv[2])
    wb, hb, bpp_b, rows_b = read_image(sys.argv[3])
    if (wa, ha) != (wb, hb):
        raise SystemExit('the frames differ in size')
    box, count = [wa, ha, -1, -1], 0
    for y in range(ha):
        ra, rb = rows_a[y], rows_b[y]
        for x in range(wa):
            if ra[x * bpp_a:x * bpp_a + 3] != rb[x * bpp_b:x * bpp_b + 3]:
                count += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    if count == 0:
        print('differ 0 box -1 -1 -1 -1')
        return
    # Pixel edges to layout units: the box's outer edges.
    x0, y0 = box[0] * 960 // wa, box[1] * 544 // ha
    x1, y1 = -(-(box[2] + 1) * 960 // wa), -(-(box[3] + 1) * 544 // ha)
    print('differ %d box %d %d %d %d' % (count, x0, y0, x1, y1))


def changed():
    width, height, bpp, rows = read_image(sys.argv[2])
    other = read_image(sys.argv[3])
    if other[:2] != (width, height):
        sys.exit('the frames differ in size')
    want = bytes.fromhex(sys.argv[4])
    count = 0
    xs, ys = [], []
    for y in range(height):
        row, other_row = rows[y], other[3][y]
        for x in range(width):
            px = row[x * bpp:x * bpp + 3]
            if px == other_row[x * other[2]:x * other[2] + 3]:
                continue
            count += 1
            if all(abs(px[i] - want[i]) <= 24 for i in range(3)):
                xs.append(x)
                ys.append(y)
    centre = ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2) if xs else (-1, -1)
    print('changed %d colour %d centre %d %d' % (count, len(xs), *centre))


def tint():
    path = sys.argv[2]
    x0, y0, w, h = map(int, sys.argv[3:7])
    colours = [bytes.fromhex(c) for c in sys.argv[7:]]
    width, height, bpp, rows = read_image(path)
    found = [([], []) for _ in colours]
    for y in range(max(0, y0), min(height, y0 + h)):
        row = rows[y]
        for x in range(max(0, x0), min(width, x0 + w)):
            px = row[x * bpp:x * bpp + 3]
            for colour, (xs, ys) in zip(colours, found):
                # The scale the brightest channel gives, applied to all three.
                top = max(colour)
                k = px[colour.index(top)] / top
                if 1 / 3 <= k <= 1.05 and all(abs(px[i] - k * colour[i]) <= 12 for i in range(3)):
                    xs.append(x)
                    ys.append(y)
    out = []
    for xs, ys in found:
        centre = ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2) if xs else (-1, -1)
        out.append('tint %d centre %d %d' % (len(xs), *centre))
    print(' '.join(out))



def mask():
    width, height, bpp, rows = read_image(sys.argv[2])
    mw, mh, mbpp, mrows = read_image(sys.argv[3])
    x0, y0, sx, sy = map(float, sys.argv[4:8])
    ink, back = [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in sys.argv[8:10]]

    def grey(mx, my):
        if mx < 0 or my < 0 or mx >= mw or my >= mh:
            return 0
        return mrows[my][mx * mbpp]

    def dist(p, c):
        return sum((p[i] - c[i]) ** 2 for i in range(3))

    counts = [0, 0, 0, 0]
    left, top = int(x0 * width / 960), int(y0 * height / 544)
    right, bottom = int((x0 + mw * sx) * width / 960) + 1, int((y0 + mh * sy) * height / 544) + 1
    for y in range(max(0, top), min(height, bottom)):
        my = int(((y + 0.5) * 544 / height - y0) / sy)
        for x in range(max(0, left), min(width, right)):
            mx = int(((x + 0.5) * 960 / width - x0) / sx)
            p = tuple(rows[y][x * bpp:x * bpp + 3])
            if grey(mx, my) >= 192:
                counts[1] += 1
                counts[0] += dist(p, ink) < dist(p, back)
            elif all(grey(mx + dx, my + dy) == 0 for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                counts[3] += 1
                counts[2] += dist(p, back) < dist(p, ink)
    print('ink %d of %d clear %d of %d' % tuple(counts))


if len(sys.argv) > 3 and sys.argv[1] == '--ink':
    ink()
elif len(sys.argv) > 3 and sys.argv[1] == '--diff':
    diff()
elif len(sys.argv) > 4 and sys.argv[1] == '--changed':
    changed()
elif len(sys.argv) > 7 and sys.argv[1] == '--tint':
    tint()
elif len(sys.argv) > 9 and sys.argv[1] == '--mask':
    mask()
elif len(sys.argv) > 2 and sys.argv[1] == '--green':
    green()
elif len(sys.argv) > 2 and sys.argv[1] == '--size':
    size()
elif len(sys.argv) > 4 and sys.argv[1] == '--layout':
    layout()
elif len(sys.argv) > 7 and sys.argv[1] == '--region':
    region()
elif len(sys.argv) > 3 and sys.argv[1] == '--colour':
    colour()
else:
    main()
