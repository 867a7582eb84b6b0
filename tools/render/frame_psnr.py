#!/usr/bin/env python3
"""PSNR of the frames of one folder against the frames of the same names in another.

Two renderers of the same frames (say vrk-render and vrk-render-gl1es, or two builds) draw
MS.png files of the same moments; this says how close each pair is, over all three channels
at full size, peak 255:

  tools/render/frame_psnr.py DIR_A DIR_B             # "MS.png  NN.NN dB" per frame of DIR_A
  tools/render/frame_psnr.py --min 40 DIR_A DIR_B    # exit status 1 when any pair is below 40 dB

A frame missing from DIR_B, or of another size, fails. Identical frames print "identical".
Python 3 alone: the PNG reader is compare_frames.py's.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_frames import read_png  # noqa: E402

# The squares of every byte difference, looked up rather than multiplied per channel.
SQUARES = [d * d for d in range(256)]


def squared_error(rows_a, rows_b):
    total = 0
    for row_a, row_b in zip(rows_a, rows_b):
        if row_a == row_b:
            continue
        total += sum(SQUARES[abs(p - q)] for p, q in zip(row_a, row_b))
    return total


def psnr(path_a, path_b):
    """The PSNR in dB (math.inf for identical frames) of two RGB PNG files of one size."""
    width, height, rows_a = read_png(path_a)
    width_b, height_b, rows_b = read_png(path_b)
    if (width, height) != (width_b, height_b):
        raise ValueError(f"{path_b}: {width_b}x{height_b}, not {width}x{height} as {path_a}")
    if len(rows_a[0]) != len(rows_b[0]):
        raise ValueError(f"{path_a}, {path_b}: one has alpha, the other not")
    error = squared_error(rows_a, rows_b)
    if error == 0:
        return math.inf
    mean = error / (len(rows_a[0]) * height)
    return 10 * math.log10(255 * 255 / mean)


def frame_names(folder):
    names = [n for n in os.listdir(folder) if n.endswith(".png")]
    return sorted(names, key=lambda n: (len(n), n))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--min", type=float, help="fail when any frame pair is below this many dB")
    args = parser.parse_args()
    names = frame_names(args.first)
    if not names:
        print(f"no PNG frames in {args.first}")
        return 1
    failed = False
    for name in names:
        other = os.path.join(args.second, name)
        if not os.path.exists(other):
            print(f"{name}  missing from {args.second}  FAIL")
            failed = True
            continue
        value = psnr(os.path.join(args.first, name), other)
        low = args.min is not None and value < args.min
        failed |= low
        shown = "identical" if value == math.inf else f"{value:.2f} dB"
        print(f"{name}  {shown}{'  FAIL (below %g dB)' % args.min if low else ''}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
