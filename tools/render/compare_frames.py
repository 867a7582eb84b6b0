#!/usr/bin/env python3
"""Checks frames of the demo against the reference pictures in tests/reference/.

Each reference is the whole frame at one moment of the timeline (its file name: ms after the
song start), made smaller (160x120, the mean of each 4x4 block) so that a build whose GL,
font or maths library places an edge a pixel away still matches, while a missing or moved
effect, a wrong colour or a wrong turn does not. Any build's vrk-render can be checked:

  vrk-render --at $(tools/render/compare_frames.py --times) --out DIR
  tools/render/compare_frames.py DIR          # exit status 0: every frame matches its reference

After a change that is meant to alter the picture, make the references again from the frames
of a build that shows it right, and look at them before committing:

  tools/render/compare_frames.py --update DIR

Python 3 alone: the PNG files are read and written here.
"""
import argparse
import os
import struct
import sys
import zlib

REFERENCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "reference"))
SMALL_WIDTH, SMALL_HEIGHT = 160, 120
# A pixel differs when a channel is off by more than this; a frame matches while no more than
# MAX_DIFFERING of its pixels differ. Measured: a Release and a sanitized build match exactly;
# an arm hanging at 120 degrees instead of 130, the legs leaning outwards, the ring's alpha at
# 100 instead of 70 or a lyric line in white each differ in 400 to 800 pixels of some frame.
CHANNEL_TOLERANCE = 24
MAX_DIFFERING = 60


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA PNG without interlacing is read here")
    channels = 3 if colour == 2 else 4
    return width, height, unfilter(zlib.decompress(idat), width * channels, height, channels, path)


def unfilter(raw, row_bytes, height, channels, path):
    rows, above, pos = [], bytearray(row_bytes), 0
    for _ in range(height):
        kind, row = raw[pos], bytearray(raw[pos + 1:pos + 1 + row_bytes])
        pos += 1 + row_bytes
        for i in range(row_bytes):
            left = row[i - channels] if i >= channels else 0
            up = above[i]
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                corner = above[i - channels] if i >= channels else 0
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
            elif kind != 0:
                raise ValueError(f"{path}: unknown PNG row filter {kind}")
        rows.append(row)
        above = row
    if channels == 4:
        rows = [bytearray(b for i, b in enumerate(row) if i % 4 != 3) for row in rows]
    return rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def shrink(width, height, rows):
    """The picture at 160x120, each pixel the rounded mean of its block."""
    fx, fy = width // SMALL_WIDTH, height // SMALL_HEIGHT
    if fx * SMALL_WIDTH != width or fy * SMALL_HEIGHT != height or fx != fy:
        raise ValueError(f"a {width}x{height} frame does not shrink evenly to {SMALL_WIDTH}x{SMALL_HEIGHT}")
    count = fx * fy
    small = []
    for y in range(SMALL_HEIGHT):
        sums = [0] * (width * 3)
        for row in rows[y * fy:(y + 1) * fy]:
            sums = [s + b for s, b in zip(sums, row)]
        out = bytearray(SMALL_WIDTH * 3)
        for x in range(SMALL_WIDTH):
            for c in range(3):
                total = sum(sums[(x * fx + k) * 3 + c] for k in range(fx))
                out[x * 3 + c] = (total + count // 2) // count
        small.append(out)
    return small


def differing_pixels(a, b):
    """How many pixels differ beyond the tolerance, and the largest channel difference."""
    differing, largest = 0, 0
    for row_a, row_b in zip(a, b):
        for x in range(0, len(row_a), 3):
            step = max(abs(row_a[x + c] - row_b[x + c]) for c in range(3))
            largest = max(largest, step)
            differing += step > CHANNEL_TOLERANCE
    return differing, largest


# The moments, ms after the song start, and what each holds.
MOMENTS = {
    6000: "arms waving, head turning about the upright, the tunnel's colour",
    9000: "head rocking sideways, arms hanging",
    15000: "head rocking, arms hanging, lyric line 2 (cyan) close by",
    17000: "head turning about the upright again, arms hanging",
    20500: "figure sunk between its legs, which lean inwards",
    26000: "young particle burst in front of the tunnel, lyric line 5",
    47000: "the cycling light close by, given under the burst's identity: burst and tunnel aglow",
    50000: "particles and tunnel under the cycling light, lyric line 11",
    85000: "letter ring in its grey around the particles",
    95000: "both captions in the ring's grey, the ring, the particles",
}


def reference_times():
    return sorted(MOMENTS)


def compare(frames_dir):
    failures = 0
    for ms in reference_times():
        frame = os.path.join(frames_dir, f"{ms}.png")
        if not os.path.exists(frame):
            print(f"FAIL {ms} ms: no {frame}")
            failures += 1
            continue
        small = shrink(*read_png(frame))
        _, _, reference = read_png(os.path.join(REFERENCE_DIR, f"{ms}.png"))
        differing, largest = differing_pixels(small, reference)
        verdict = "ok  " if differing <= MAX_DIFFERING else "FAIL"
        failures += differing > MAX_DIFFERING
        print(f"{verdict} {ms} ms: {differing} of {SMALL_WIDTH * SMALL_HEIGHT} pixels differ by more than "
              f"{CHANNEL_TOLERANCE} (at most {MAX_DIFFERING}); largest difference {largest}")
        if differing > MAX_DIFFERING:
            write_png(os.path.join(frames_dir, f"{ms}-small.png"), SMALL_WIDTH, SMALL_HEIGHT, small)
            print(f"     this frame made small: {frames_dir}/{ms}-small.png")
    return 1 if failures else 0


def update(frames_dir):
    for ms in reference_times():
        small = shrink(*read_png(os.path.join(frames_dir, f"{ms}.png")))
        write_png(os.path.join(REFERENCE_DIR, f"{ms}.png"), SMALL_WIDTH, SMALL_HEIGHT, small)
        print(f"{REFERENCE_DIR}/{ms}.png")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("frames", nargs="?", help="folder of vrk-render --at pictures (MS.png)")
    parser.add_argument("--times", action="store_true", help="print the moments to render, for vrk-render --at")
    parser.add_argument("--update", action="store_true", help="make the references from the frames")
    args = parser.parse_args()
    if args.times:
        print(",".join(str(ms) for ms in reference_times()))
        return 0
    if not args.frames:
        parser.error("give the folder of frames")
    return update(args.frames) if args.update else compare(args.frames)


if __name__ == "__main__":
    sys.exit(main())
