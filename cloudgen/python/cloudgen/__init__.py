# SPDX-License-Identifier: MIT
"""Cloud pictures made by midpoint displacement, as NumPy arrays.

generate() gives a (size, size, 4) array of uint8: red, green, blue and alpha,
where alpha is the cloud's density; density16() and density_float() give that
density alone at 16 bits (uint16) or as float32 0..1. The same arguments always give the same
bytes, in every language the cloudgen library serves.

    import cloudgen
    sky = cloudgen.generate(512, cloudgen.Mode.BROKEN_PUFFS, seed=42, seamless=True)
"""
try:
    import numpy as _numpy  # noqa: F401  (the compiled part hands out NumPy arrays)
except ImportError as _missing:
    raise ImportError(
        "cloudgen needs NumPy, which this Python cannot import "
        "(Debian: apt install python3-numpy; in a virtual environment: pip install numpy, "
        "or make it with python3 -m venv --system-site-packages)") from _missing

from ._cloudgen import (INTERFACE_VERSION, MAX_CLOUD_SCALE, MAX_DETAIL, MAX_NORMAL_STRENGTH, MAX_ROUGHNESS,
                        MAX_SIZE, MIN_CLOUD_SCALE, MIN_DETAIL, MIN_SIZE, RULES_1_1, RULES_CURRENT, Mode, __version__,
                        bytes_for, density16, density_float, derived_seed, generate, normal_map)

__all__ = ["generate", "normal_map", "density16", "density_float", "derived_seed", "bytes_for", "Mode", "MIN_SIZE",
           "MAX_SIZE", "MAX_ROUGHNESS", "MAX_CLOUD_SCALE", "MIN_CLOUD_SCALE", "MIN_DETAIL", "MAX_DETAIL",
           "MAX_NORMAL_STRENGTH", "RULES_1_1", "RULES_CURRENT", "INTERFACE_VERSION", "__version__"]
