"""Says whether a window's picture (xwd's dump, ZPixmap of 24 or 32 bits a pixel) shows the same
pixels as a 24-bit BMP file of the same size.

Run as: same_picture.py WINDOW.xwd PICTURE.bmp
Exit 0: the same pixels; 1: they differ (the first differing pixel is named); 2: a file it cannot read.
"""
import struct
import sys


def xwd_pixels(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    colours = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("not a ZPixmap of 24 or 32 bits a pixel")
    start = header_size + colours * 12
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        if byte_order == 0:  # least significant byte first: blue, green, red
            rows.append([(row[x * step + 2], row[x * step + 1], row[x * step]) for x in range(width)])
        else:
            rows.append([(row[x * step + step - 3], row[x * step + step - 2], row[x * step + step - 1])
                         for x in range(width)])
    return width, height, rows


def bmp_pixels(path):
    data = open(path, "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height = struct.unpack("<ii", data[18:26])
    bits = struct.unpack("<H", data[28:30])[0]
    if bits != 24:
        raise ValueError("not a 24-bit BMP")
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        source = height - 1 - y if height > 0 else y  # bottom-up unless the height is negative
        row = data[offset + source * stride:offset + source * stride + width * 3]
        rows.append([(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]) for x in range(width)])
    return width, abs(height), rows


def main():
    try:
        w1, h1, a = xwd_pixels(sys.argv[1])
        w2, h2, b = bmp_pixels(sys.argv[2])
    except (OSError, ValueError, struct.error) as e:
        print("cannot read: %s" % e)
        return 2
    if (w1, h1) != (w2, h2):
        print("the window is %d x %d, the picture %d x %d" % (w1, h1, w2, h2))
        return 1
    for y in range(h1):
        if a[y] != b[y]:
            x = next(x for x in range(w1) if a[y][x] != b[y][x])
            print("pixel %d,%d is %02X%02X%02X, expected %02X%02X%02X" % ((x, y) + a[y][x] + b[y][x]))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
