#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: one small file per encoding the loaders read, and a small
baked face (255 glyphs, two of them with a few vertices and runs).
Run from the project root: python3 tests/fuzz/make_seeds.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bits_per_pixel, bits, palette=b"", compression=0, masks=(), file_header=True,
        core=False, colours_used=0):
    if core:
        dib = struct.pack("<IHHHH", 12, width, height, 1, bits_per_pixel) + palette
    else:
        quads = b"".join(palette[i:i + 3] + b"\0" for i in range(0, len(palette), 3))
        dib = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits_per_pixel, compression,
                          len(bits), 2835, 2835, colours_used, 0)
        dib += b"".join(struct.pack("<I", m) for m in masks) + quads
    if not file_header:
        return dib + bits
    return b"BM" + struct.pack("<IHHI", 14 + len(dib) + len(bits), 0, 0, 14 + len(dib)) + dib + bits


def palette(n):
    return b"".join(bytes((i, i ^ 0x40, i ^ 0x80)) for i in range(n))


def sgi(width, height, channels, rows, rle=True, big=True):
    e = ">" if big else "<"
    head = struct.pack(e + "6H", 474, (0x100 if rle else 0) | 1, 3, width, height, channels)
    head = head.ljust(512, b"\0")
    if not rle:
        return head + b"".join(rows)
    at = 512 + 8 * len(rows)
    starts, lengths = [], []
    for r in rows:
        starts.append(at)
        lengths.append(len(r))
        at += len(r)
    return head + struct.pack(e + "%dI" % len(rows), *starts) + \
        struct.pack(e + "%dI" % len(rows), *lengths) + b"".join(rows)


dib_seeds = {
    "pal1_w5.bmp": bmp(5, 2, 1, bytes([0xB0, 0, 0, 0, 0x48, 0, 0, 0]), palette(2)),
    "pal4_w3.bmp": bmp(3, 1, 4, bytes([0x2F, 0x70, 0, 0]), palette(16)),
    "pal8_noheader.bmp": bmp(2, 2, 8, bytes([5, 254, 0, 0, 128, 1, 0, 0]), palette(256),
                             file_header=False),
    "pal8_used20.bmp": bmp(2, 1, 8, bytes([19, 20, 0, 0]), palette(20), colours_used=20),
    "core_pal8.bmp": bmp(3, 1, 8, bytes([1, 2, 255, 0]), palette(256), core=True),
    "rgb24_topdown.bmp": bmp(1, -2, 24, bytes([1, 2, 3, 0, 4, 5, 6, 0])),
    "rgb24_w5.bmp": bmp(5, 2, 24, bytes(range(15)) + b"\0" + bytes(range(15)) + b"\0"),
    "rgb16_555.bmp": bmp(3, 1, 16, bytes([0, 0x7C, 0xE3, 3, 0x1F, 0x80, 0, 0])),
    "rgb16_565.bmp": bmp(2, 1, 16, bytes([0, 0xF8, 0x20, 0]), compression=3,
                         masks=(0xF800, 0x7E0, 0x1F)),
    "rgb32.bmp": bmp(1, 1, 32, bytes([0x11, 0x22, 0x33, 0x44])),
    "rgb32_masks.bmp": bmp(1, 1, 32, bytes([5, 0, 0xF8, 0x3F]), compression=3,
                           masks=(0x3FF00000, 0xFFC00, 7)),
    "rle8.bmp": bmp(4, 3, 8, bytes([0, 3, 1, 2, 3, 0, 1, 7, 0, 0, 0, 2, 1, 1, 2, 9, 0, 1]),
                    palette(256), compression=1),
    "rle4.bmp": bmp(5, 2, 4, bytes([0, 5, 0x12, 0x12, 0x10, 0, 0, 0, 3, 0x45, 0, 1]),
                    palette(16), compression=2),
}

rows2x2 = [bytes([0x82, 10, 11, 0]), bytes([2, 12, 0]), bytes([2, 20, 0]),
           bytes([0x81, 21, 1, 22, 0]), bytes([0x82, 30, 31, 0]), bytes([0x82, 32, 33, 0])]
sgi_seeds = {
    "rle_big.rgb": sgi(2, 2, 3, rows2x2),
    "rle_little.rgb": sgi(2, 2, 3, rows2x2, big=False),
    "verbatim.rgb": sgi(2, 2, 3, [bytes([i, i + 1]) for i in range(0, 12, 2)], rle=False),
    "grey.rgb": sgi(2, 2, 1, [bytes([2, 40, 0]), bytes([0x82, 50, 60, 0])]),
    "packets.rgb": sgi(5, 1, 3, [bytes([0x83, 10, 11, 12, 2, 7, 0]), bytes([5, 1, 0]),
                                 bytes([5, 2, 0])]),
}



def face(meshes):
    """The baked face file: tag, glyph count, then per glyph six measures, the vertex and run
    counts, the vertices (six floats) and the runs (mode, first, count)."""
    out = b"VRKFACE1" + struct.pack("<I", 255)
    for code in range(255):
        vertices, runs = meshes.get(code, ([], []))
        out += struct.pack("<6f", 0.1 * code, 0.5, 0.0, 0.25, 0.6, 0.0)
        out += struct.pack("<II", len(vertices), len(runs))
        out += b"".join(struct.pack("<6f", *v) for v in vertices)
        out += b"".join(struct.pack("<3I", *r) for r in runs)
    return out


GL_TRIANGLES, GL_TRIANGLE_STRIP = 4, 5
triangle = [(0, 0, 0, 0, 0, 1), (1, 0, 0, 0, 0, 1), (0, 1, 0, 0, 0, 1)]
wall = [(0, 0, 0, 1, 0, 0), (0, 0, -0.2, 1, 0, 0), (0, 1, 0, 1, 0, 0), (0, 1, -0.2, 1, 0, 0)]
face_seeds = {
    "small.glyphs": face({65: (triangle + wall, [(GL_TRIANGLES, 0, 3), (GL_TRIANGLE_STRIP, 3, 4)]),
                          46: (triangle, [(GL_TRIANGLES, 0, 3)])}),
    # A run that starts inside its glyph's vertices and ends one past them: refused. A reader
    # that checked only where runs start took it, and the fuzzer's replay of the seeds says so
    # at once (a random run found it in 0.5 to 34 s).
    "run_past_end.glyphs": face({65: (triangle + wall, [(GL_TRIANGLES, 0, 3), (GL_TRIANGLE_STRIP, 3, 5)])}),
}

for folder, seeds in (("dib_corpus", dib_seeds), ("sgi_corpus", sgi_seeds), ("face_corpus", face_seeds)):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(HERE, folder, name), "wb") as f:
            f.write(data)
