#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The cloud generator from Python: one call gives a cloud picture as a NumPy
array (size x size x 4, uint8, alpha the cloud's density), which Pillow saves
as a PNG file. Builds on the cloudgen module, NumPy and Pillow.

    cloud_example.py [FILE.png [SIZE [SEED [MODE]]]]    (cloud.png 256 1 0)
"""
import sys

import numpy as np
from PIL import Image

import cloudgen


def main(argv):
    path = argv[1] if len(argv) > 1 else "cloud.png"
    size = int(argv[2]) if len(argv) > 2 else 256
    seed = int(argv[3]) if len(argv) > 3 else 1
    mode = int(argv[4]) if len(argv) > 4 else 0
    try:
        rgba = cloudgen.generate(size=size, seed=seed, mode=mode)
    except ValueError as e:
        print(f"cloud_example.py: {e}", file=sys.stderr)
        return 2
    Image.fromarray(rgba, "RGBA").save(path)
    cover = np.count_nonzero(rgba[..., 3]) / (size * size)
    print(f"{path}: {size} x {size} clouds, seed {seed}, mode {mode}, {cover:.0%} of the sky covered")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
