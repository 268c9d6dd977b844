#!/usr/bin/env python3
"""Writes the 24-bit bitmaps that config-window-tests saves as PNG pictures beside them:
bmp_to_png.py <picture.bmp>..."""
import struct
import sys
import zlib


def convert(path):
    data = open(path, 'rb').read()
    offset = struct.unpack('<I', data[10:14])[0]
    width, height, _, bits = struct.unpack('<iiHH', data[18:30])
    if bits != 24:
        sys.exit(f'{path}: only 24-bit bitmaps are read')
    stride = (width * 3 + 3) // 4 * 4
    raw = bytearray()
    for y in range(abs(height)):
        row = y if height < 0 else abs(height) - 1 - y  # bitmaps run bottom-up
        line = data[offset + row * stride:offset + row * stride + width * 3]
        raw.append(0)
        for x in range(width):
            b, g, r = line[3 * x:3 * x + 3]
            raw += bytes((r, g, b))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack(
            '>I', zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack('>IIBBBBB', width, abs(height), 8, 2, 0, 0, 0)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(
        b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    open(path[:-4] + '.png', 'wb').write(png)


for picture in sys.argv[1:]:
    convert(picture)
