# SPDX-License-Identifier: MIT
"""The installed Python module cloudgen: the same bytes as `clouds
--export-clouds` with and without the look options, the array's shape and
ownership, the keywords and their defaults, the cover curve and straight
alpha, ValueError for every value out of range, and the example script.
Environment: CLOUDS_BIN (the program), EXAMPLES_DIR (examples/)."""
import math
import re
import os
import subprocess
import sys
import threading

import numpy as np
import pytest
from PIL import Image

import cloudgen

CLOUDS_BIN = os.environ["CLOUDS_BIN"]
EXAMPLES_DIR = os.environ["EXAMPLES_DIR"]


# The program's options for generate()'s look keywords.
OPTIONS = {"seamless": "--seamless", "scale": "--roughness", "colour": "--cloud-color", "coverage": "--coverage",
           "sharpness": "--sharpness", "straight": "--straight-alpha", "rules": "--rules",
           "cloud_scale": "--cloud-scale", "detail": "--detail"}


def exported(tmp_path, seed, size, look):
    """The three PNGs the program writes, as arrays."""
    out = tmp_path / "export"
    cmd = [CLOUDS_BIN, "--export-clouds", str(out), "--seed", str(seed), "--cloud-size", str(size)]
    # The library's pixels are the texture's bytes unless straight, which the
    # program writes in the colour named.
    if not look.get("straight"):
        cmd.append("--as-uploaded")
    for key, value in look.items():
        cmd.append(OPTIONS[key])
        if key == "colour":
            cmd.append("%02x%02x%02x" % value)
        elif value is not True:
            cmd.append(str(value))
    subprocess.run(cmd, check=True, timeout=120)
    pictures = []
    for i in range(3):
        with Image.open(out / f"cloud-{i}.png") as png:
            assert png.mode == "RGBA"
            pictures.append(np.asarray(png))
    return pictures


@pytest.mark.parametrize("seed,size,look", [
    (7, 256, {}), (4000000000, 100, dict(seamless=True)), (12345, 513, {}),
    (99, 128, dict(scale=5.5, colour=(0x33, 0x66, 0xCC), coverage=0.4, sharpness=0.9, straight=True)),
    (3, 200, dict(seamless=True, sharpness=0.5, colour=(0xFF, 0xE0, 0xC0))),
    (5, 256, dict(seamless=True, coverage=0.3, rules=cloudgen.RULES_1_1)),
    (6, 256, dict(cloud_scale=4, detail=0.5)), (8, 128, dict(seamless=True, cloud_scale=2, detail=1.5)),
])
def test_the_demos_clouds_are_the_exported_bytes(tmp_path, seed, size, look):
    for i, want in enumerate(exported(tmp_path, seed, size, look)):
        got = cloudgen.generate(size=size, mode=i, seed=cloudgen.derived_seed(seed, i), **look)
        assert got.tobytes() == want.tobytes(), f"cloud {i}"


def test_the_array_owns_the_librarys_buffer_as_rows_of_rgba_texels():
    a = cloudgen.generate(size=64, seed=3)
    assert a.shape == (64, 64, 4)
    assert a.dtype == np.uint8
    assert a.flags.c_contiguous and a.flags.writeable
    # Not a copy: NumPy holds the library's vector through a capsule.
    assert not a.flags.owndata
    assert type(a.base).__name__ == "PyCapsule"
    # Colour is the ramp of the height, which is alpha.
    h = a[..., 3].astype(int)
    for ch in range(3):
        assert np.array_equal(a[..., ch], (150 * h) // 255)
    # The classic open layout leaves rows 0 and 1 empty but for the first seed.
    assert not a[0, 1:].any() and not a[1].any()


def test_arguments_are_keywords_with_the_documented_defaults():
    assert np.array_equal(cloudgen.generate(), cloudgen.generate(size=256, mode=0, seed=0, seamless=False,
                                                                 scale=8.0, colour=(150, 150, 150)))
    assert cloudgen.generate(size=32, seed=1).tobytes() != cloudgen.generate(size=32, seed=2).tobytes()
    red = cloudgen.generate(size=32, seed=1, colour=(255, 0, 0), scale=2.5, mode=2)
    assert red[..., 1:3].max() == 0 and red[..., 0].max() > 0
    # By position too, in the documented order.
    assert np.array_equal(cloudgen.generate(64, 1, 5), cloudgen.generate(size=64, mode=1, seed=5))
    # color is colour; giving both is refused.
    assert np.array_equal(cloudgen.generate(size=32, seed=1, color=(9, 8, 7)),
                          cloudgen.generate(size=32, seed=1, colour=(9, 8, 7)))
    with pytest.raises(ValueError, match="colour and color"):
        cloudgen.generate(size=32, colour=(1, 2, 3), color=(1, 2, 3))


def test_out_fills_a_callers_array_in_place():
    out = np.zeros((48, 48, 4), dtype=np.uint8)
    got = cloudgen.generate(size=48, seed=6, mode=2, out=out)
    assert got is out
    assert np.array_equal(out, cloudgen.generate(size=48, seed=6, mode=2))
    for bad in (np.zeros((48, 48, 3), np.uint8), np.zeros((48, 48, 4), np.float32), np.zeros((48, 96, 4), np.uint8)[:, ::2],
                [[0] * 4] * 48):
        with pytest.raises(ValueError, match="out must be"):
            cloudgen.generate(size=48, out=bad)
    frozen = np.zeros((48, 48, 4), np.uint8)
    frozen.flags.writeable = False
    with pytest.raises(ValueError, match="out must be"):
        cloudgen.generate(size=48, out=frozen)


def test_the_cover_curve_and_straight_alpha():
    plain = cloudgen.generate(size=128, seed=4)
    # Either value switches the curve on, the other at its default.
    assert np.array_equal(cloudgen.generate(size=128, seed=4, coverage=0.5),
                          cloudgen.generate(size=128, seed=4, sharpness=0.96))
    clear = cloudgen.generate(size=128, seed=4, coverage=0.0)
    assert not clear[..., 3].any()
    assert not np.array_equal(cloudgen.generate(size=128, seed=4, coverage=0.5), plain)
    # Less coverage, more clear sky.
    thin = np.count_nonzero(cloudgen.generate(size=128, seed=4, coverage=0.2)[..., 3])
    thick = np.count_nonzero(cloudgen.generate(size=128, seed=4, coverage=0.8)[..., 3])
    assert thin < thick
    # Straight alpha: the full colour wherever there is cloud, the same alpha.
    straight = cloudgen.generate(size=128, seed=4, straight=True, colour=(10, 20, 30))
    tinted = cloudgen.generate(size=128, seed=4, colour=(10, 20, 30))
    assert np.array_equal(straight[..., 3], tinted[..., 3])
    assert (straight[straight[..., 3] > 0][:, :3] == (10, 20, 30)).all()


@pytest.mark.parametrize("kwargs,names", [
    (dict(size=1), "SIZE"), (dict(size=cloudgen.MAX_SIZE + 1), "SIZE"), (dict(size=-256), "SIZE"),
    (dict(size=2**40), "size"), (dict(mode=3), "MODE"), (dict(mode=-1), "MODE"),
    (dict(seed=-1), "seed"), (dict(seed=2**32), "seed"),
    (dict(colour=(256, 0, 0)), "colour"), (dict(colour=(0, 0, -1)), "colour"),
    (dict(scale=math.nan), "SCALE"), (dict(scale=math.inf), "SCALE"), (dict(scale=1e300), "SCALE"),
    (dict(scale=-2 * cloudgen.MAX_SCALE), "SCALE"),
    (dict(coverage=1.5), "COVERAGE"), (dict(coverage=-0.1), "COVERAGE"), (dict(sharpness=2.0), "SHARPNESS"),
    (dict(coverage=math.nan), "COVERAGE"), (dict(sharpness=1e300), "SHARPNESS"),
    (dict(rules=0), "RULES"), (dict(rules=3), "RULES"), (dict(rules=2**40), "rules"),
    (dict(cloud_scale=3), "CLOUD_SCALE"), (dict(size=64, cloud_scale=32), "CLOUD_SCALE"),
    (dict(detail=-1), "DETAIL"), (dict(detail=math.nan), "DETAIL"), (dict(shape_time=math.inf), "SHAPE_TIME"),
    (dict(shape_time=1e300), "SHAPE_TIME"),
])
def test_values_out_of_range_raise_value_error_naming_them(kwargs, names):
    with pytest.raises(ValueError, match=names):
        cloudgen.generate(**kwargs)


def test_shape_time_goes_round_a_closed_path():
    still = cloudgen.generate(size=64, seed=9, mode=1, seamless=True)
    assert np.array_equal(cloudgen.generate(size=64, seed=9, mode=1, seamless=True, shape_time=1.0), still)
    assert np.array_equal(cloudgen.generate(size=64, seed=9, mode=1, seamless=True, shape_time=0.0), still)
    half = cloudgen.generate(size=64, seed=9, mode=1, seamless=True, shape_time=0.5)
    assert not np.array_equal(half, still)
    assert np.array_equal(cloudgen.generate(size=64, seed=9, mode=1, seamless=True, shape_time=1.5), half)


def test_the_modes_are_named_by_their_look():
    names = (cloudgen.MODE_DENSE_BANKS, cloudgen.MODE_BROKEN_PUFFS, cloudgen.MODE_SOFT_HAZE)
    assert names == (0, 1, 2)
    for name in ("MODE_DENSE_BANKS", "MODE_BROKEN_PUFFS", "MODE_SOFT_HAZE"):
        assert name in cloudgen.generate.__doc__


def test_the_limits_and_derived_seeds():
    assert (cloudgen.MIN_SIZE, cloudgen.MAX_SIZE) == (2, 8192)
    assert cloudgen.generate(size=2).shape == (2, 2, 4)
    seeds = {cloudgen.derived_seed(99, i) for i in range(3)}
    assert len(seeds) == 3
    with pytest.raises(ValueError):
        cloudgen.derived_seed(-1, 0)
    assert cloudgen.INTERFACE_VERSION == 2


def test_without_numpy_the_import_fails_at_once_saying_so():
    code = "import sys; sys.modules['numpy'] = None; import cloudgen"
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120, env=dict(os.environ))
    assert run.returncode != 0
    assert "ImportError: cloudgen needs NumPy" in run.stderr


def test_the_type_stubs_name_what_the_module_holds():
    import ast
    import inspect
    stub = os.path.join(os.path.dirname(cloudgen.__file__), "cloudgen.pyi")
    tree = ast.parse(open(stub).read())
    functions = {node.name: [a.arg for a in node.args.args] for node in tree.body if isinstance(node, ast.FunctionDef)}
    names = {node.target.id for node in tree.body
             if isinstance(node, ast.AnnAssign) and not node.target.id.startswith("_")}
    public = {name for name in dir(cloudgen) if not name.startswith("_")}
    assert public == set(functions) | names
    for name, arguments in functions.items():
        # pybind11 writes each call's arguments in its signature line.
        signature = getattr(cloudgen, name).__doc__.splitlines()[0]
        assert re.findall(r"[(,] ?(\w+):", signature) == arguments, name


def test_the_docstrings_say_the_arguments_and_the_error():
    doc = cloudgen.generate.__doc__
    for word in ("size", "mode", "seed", "seamless", "scale", "colour", "color", "out", "coverage", "sharpness", "straight",
                 "ValueError", "(size, size, 4)"):
        assert word in doc
    assert "NumPy" in cloudgen.__doc__
    assert "index" in cloudgen.derived_seed.__doc__


def test_threads_make_pictures_at_once_with_the_same_bytes():
    want = cloudgen.generate(size=512, seed=5, seamless=True).tobytes()
    got = [None] * 4

    def work(k):
        got[k] = cloudgen.generate(size=512, seed=5, seamless=True).tobytes()

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == [want] * 4


def test_the_example_saves_the_picture_as_a_png(tmp_path):
    path = tmp_path / "cloud.png"
    subprocess.run([sys.executable, os.path.join(EXAMPLES_DIR, "cloud_example.py"), str(path), "96", "11", "1"],
                   check=True, timeout=120, env=dict(os.environ))
    with Image.open(path) as png:
        assert png.mode == "RGBA"
        assert np.asarray(png).tobytes() == cloudgen.generate(size=96, seed=11, mode=1).tobytes()
    bad = subprocess.run([sys.executable, os.path.join(EXAMPLES_DIR, "cloud_example.py"), str(path), "1"],
                         capture_output=True, text=True, timeout=120)
    assert bad.returncode == 2 and "SIZE 1 outside 2..8192" in bad.stderr


def test_the_normal_map_follows_the_density_and_wraps_when_seamless():
    for seamless in (False, True):
        alpha = cloudgen.generate(size=64, seed=12, mode=2, seamless=seamless)[..., 3] / 255.0
        normals = cloudgen.normal_map(size=64, seed=12, mode=2, seamless=seamless, strength=6.0)
        assert normals.shape == (64, 64, 4) and normals.dtype == np.uint8
        assert (normals[..., 3] == 255).all()
        if seamless:
            dx = np.roll(alpha, -1, axis=1) - np.roll(alpha, 1, axis=1)
            dy = np.roll(alpha, -1, axis=0) - np.roll(alpha, 1, axis=0)
        else:
            padded = np.pad(alpha, 1, mode="edge")
            dx = padded[1:-1, 2:] - padded[1:-1, :-2]
            dy = padded[2:, 1:-1] - padded[:-2, 1:-1]
        x, y = -3.0 * dx, -3.0 * dy
        length = np.sqrt(x * x + y * y + 1)
        want = np.stack([x / length, y / length, 1 / length], axis=-1)
        assert np.abs(normals[..., :3] / 127.5 - 1 - want).max() <= 0.5 / 127.5 + 1e-9
    flat = cloudgen.normal_map(size=32, strength=0.0)
    assert (flat[..., :3] == (128, 128, 255)).all()
    with pytest.raises(ValueError, match="STRENGTH"):
        cloudgen.normal_map(size=32, strength=math.inf)
