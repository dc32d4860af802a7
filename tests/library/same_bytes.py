#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares raw RGBA files with the PNG files `clouds --export-clouds` wrote:
EXPORT/cloud-i.png against RAW/cloud-i.rgba, i = 0, 1, 2. Says the first
differing texel of a pair that differs, and ends 1 then.

    same_bytes.py EXPORT RAW
"""
import os
import sys

from PIL import Image


def main(export_dir, raw_dir):
    bad = 0
    for i in range(3):
        with Image.open(os.path.join(export_dir, f"cloud-{i}.png")) as png:
            if png.mode != "RGBA":
                print(f"cloud-{i}.png is {png.mode}, not RGBA", file=sys.stderr)
                return 1
            want = png.tobytes()
            side = png.size[0]
        with open(os.path.join(raw_dir, f"cloud-{i}.rgba"), "rb") as f:
            got = f.read()
        if got != want:
            bad += 1
            first = next((k for k in range(min(len(got), len(want))) if got[k] != want[k]), min(len(got), len(want)))
            texel = first // 4
            print(f"cloud-{i}: {len(got)} bytes vs {len(want)}; first difference at row {texel // side}, "
                  f"column {texel % side}", file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
