#!/usr/bin/env python3
"""Checks that every picture of dulbet's picture set has its required format and size.

Usage: check-pictures.py DIR

Reads only the files' own headers and data (standard library, no image library):
  BMP  8 bits per pixel, uncompressed, 256-entry palette, width x height
  JPEG baseline (SOF0, no progressive frame), 8-bit, 3 components, width x height
  PNG  IHDR colour type 6 (RGBA) depth 8, width x height; with "opaque" every
       alpha sample (IDAT inflated and unfiltered) must be 255
  ICO  one 32 x 32 image, BMP-in-ICO, 4 bits per pixel, 16 colours, AND mask
Prints one line per file and exits 1 if any file does not match.
"""
import os
import struct
import sys
import zlib


class Mismatch(Exception):
    pass


def need(condition, message):
    if not condition:
        raise Mismatch(message)


def u16(data, at):
    need(at + 2 <= len(data), "file is truncated")
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    need(at + 4 <= len(data), "file is truncated")
    return struct.unpack_from("<I", data, at)[0]


def i32(data, at):
    need(at + 4 <= len(data), "file is truncated")
    return struct.unpack_from("<i", data, at)[0]


def check_bmp(data, width, height):
    need(data[:2] == b"BM", "not a BMP file (no 'BM' signature)")
    pixel_offset = u32(data, 10)
    header_size = u32(data, 14)
    need(header_size == 40, f"info header is {header_size} bytes, expected BITMAPINFOHEADER (40)")
    w, h = i32(data, 18), i32(data, 22)
    need((w, abs(h)) == (width, height), f"size {w} x {abs(h)}, expected {width} x {height}")
    bits = u16(data, 28)
    need(bits == 8, f"{bits} bits per pixel, expected 8")
    compression = u32(data, 30)
    need(compression == 0, f"compression {compression}, expected 0 (uncompressed)")
    colours_used = u32(data, 46)
    need(colours_used in (0, 256), f"palette has {colours_used} entries, expected 256")
    need(pixel_offset >= 14 + 40 + 256 * 4, f"pixel data at {pixel_offset} leaves no room for a 256-entry palette")
    stride = (width + 3) // 4 * 4
    need(len(data) >= pixel_offset + stride * height,
         f"pixel data is truncated ({len(data)} bytes, need {pixel_offset + stride * height})")


def check_jpeg(data, width, height):
    need(data[:2] == b"\xff\xd8", "not a JPEG file (no SOI marker)")
    at = 2
    while True:
        need(at + 4 <= len(data), "no frame header (SOF) before the end of the file")
        need(data[at] == 0xFF, f"broken marker at byte {at}")
        marker = data[at + 1]
        if marker == 0xFF:  # fill byte
            at += 1
            continue
        length = struct.unpack_from(">H", data, at + 2)[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            need(marker == 0xC0, f"frame type SOF{marker - 0xC0}, expected baseline SOF0")
            need(at + 10 <= len(data), "frame header is truncated")
            precision, h, w, components = struct.unpack_from(">BHHB", data, at + 4)
            need(precision == 8, f"{precision}-bit samples, expected 8")
            need((w, h) == (width, height), f"size {w} x {h}, expected {width} x {height}")
            need(components == 3, f"{components} components, expected 3 (YCbCr)")
            return
        need(marker != 0xDA, "scan data before any frame header")
        at += 2 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_rows(idat, width, height, bpp):
    """Inflates IDAT and undoes the per-row filters; yields each row's bytes."""
    try:
        raw = zlib.decompress(idat)
    except zlib.error as e:
        raise Mismatch(f"image data does not inflate: {e}")
    stride = width * bpp
    need(len(raw) == height * (stride + 1),
         f"inflated image data is {len(raw)} bytes, expected {height * (stride + 1)}")
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                upper_left = previous[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + paeth(left, previous[i], upper_left)) & 0xFF
        else:
            need(kind == 0, f"row {y} has unknown filter type {kind}")
        yield y, row
        previous = row


def check_png(data, width, height, colour_type=6, opaque=False):
    need(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file (bad signature)")
    at, chunks = 8, []
    while at < len(data):
        need(at + 12 <= len(data), "chunk is truncated")
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        need(len(body) == length and at + 12 + length <= len(data), f"chunk {kind!r} is truncated")
        crc = struct.unpack_from(">I", data, at + 8 + length)[0]
        need(zlib.crc32(kind + body) == crc, f"chunk {kind!r} has a bad CRC")
        chunks.append((kind, body))
        at += 12 + length
        if kind == b"IEND":
            break
    need(chunks and chunks[0][0] == b"IHDR" and len(chunks[0][1]) == 13, "first chunk is not IHDR")
    w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    need((w, h) == (width, height), f"size {w} x {h}, expected {width} x {height}")
    need(depth == 8, f"bit depth {depth}, expected 8")
    need(ctype == colour_type, f"colour type {ctype}, expected {colour_type}")
    if not opaque:
        return
    need(interlace == 0, "interlaced image: alpha cannot be checked")
    idat = b"".join(body for kind, body in chunks if kind == b"IDAT")
    need(idat, "no image data (IDAT)")
    for y, row in png_rows(idat, w, h, 4):
        for x in range(w):
            need(row[4 * x + 3] == 255, f"pixel ({x}, {y}) has alpha {row[4 * x + 3]}, expected 255")


def check_ico(data, width, height, bits, colours):
    need(len(data) >= 6 and u16(data, 0) == 0 and u16(data, 2) == 1, "not an ICO file (bad header)")
    count = u16(data, 4)
    need(count == 1, f"{count} images in the icon, expected 1")
    need(len(data) >= 22, "directory entry is truncated")
    w, h, n_colours, _, _, entry_bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6)
    need((w or 256, h or 256) == (width, height), f"directory says {w} x {h}, expected {width} x {height}")
    need(n_colours == colours, f"directory says {n_colours} colours, expected {colours}")
    need(entry_bits in (0, bits), f"directory says {entry_bits} bits per pixel, expected {bits}")
    need(offset + size <= len(data), "image data lies beyond the end of the file")
    need(data[offset:offset + 8] != b"\x89PNG\r\n\x1a\n", "image is PNG-compressed, expected BMP-in-ICO")
    need(u32(data, offset) == 40, "image does not start with a BITMAPINFOHEADER")
    bw, bh = i32(data, offset + 4), i32(data, offset + 8)
    need((bw, bh) == (width, 2 * height),
         f"bitmap is {bw} x {bh}, expected {width} x {2 * height} (colour rows plus mask rows)")
    bmp_bits = u16(data, offset + 14)
    need(bmp_bits == bits, f"bitmap has {bmp_bits} bits per pixel, expected {bits}")
    need(u32(data, offset + 16) == 0, "bitmap is compressed, expected uncompressed")
    used = u32(data, offset + 32)
    need(used in (0, colours), f"bitmap palette has {used} entries, expected {colours}")
    xor_size = ((width * bits + 31) // 32) * 4 * height
    and_size = ((width + 31) // 32) * 4 * height
    expected = 40 + colours * 4 + xor_size + and_size
    need(size >= expected,
         f"image is {size} bytes, too short for palette, colour bits and AND mask ({expected} bytes)")


PICTURES = [
    ("star.bmp", check_bmp, (100, 95), {}),
    ("lion.jpg", check_jpeg, (375, 500), {}),
    ("elephant.jpg", check_jpeg, (259, 194), {}),
    ("mouse.jpg", check_jpeg, (300, 208), {}),
    ("leopard.png", check_png, (275, 183), {"opaque": True}),
    ("turtle.png", check_png, (276, 183), {"opaque": True}),
    ("speaker.jpg", check_jpeg, (29, 18), {}),
    ("thumbs-up.jpg", check_jpeg, (79, 75), {}),
    ("thumbs-down.jpg", check_jpeg, (78, 67), {}),
    ("dulbet.ico", check_ico, (32, 32), {"bits": 4, "colours": 16}),
    # Double-size variants for displays with two device pixels per pixel.
    ("2x/star@2x.png", check_png, (200, 190), {"opaque": True}),
    ("2x/lion@2x.jpg", check_jpeg, (750, 1000), {}),
    ("2x/leopard@2x.jpg", check_jpeg, (550, 366), {}),
    ("2x/turtle@2x.jpg", check_jpeg, (552, 366), {}),
    ("2x/speaker@2x.png", check_png, (58, 36), {"opaque": True}),
    ("2x/thumbs-up@2x.png", check_png, (158, 150), {"opaque": True}),
    ("2x/thumbs-down@2x.png", check_png, (156, 134), {"opaque": True}),
] + [(f"icons/dulbet-{n}.png", check_png, (n, n), {}) for n in (16, 24, 32, 48, 64, 128, 256)]


def main(argv):
    if len(argv) != 2:
        print("usage: check-pictures.py DIR", file=sys.stderr)
        return 2
    folder, failures = argv[1], 0
    for name, check, (width, height), extra in PICTURES:
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                data = f.read()
            check(data, width, height, **extra)
            print(f"ok    {name}")
        except OSError as e:
            failures += 1
            print(f"FAIL  {name}: cannot read: {e.strerror}", file=sys.stderr)
        except Mismatch as e:
            failures += 1
            print(f"FAIL  {name}: {e}", file=sys.stderr)
    if failures:
        print(f"{failures} of {len(PICTURES)} pictures do not match", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
