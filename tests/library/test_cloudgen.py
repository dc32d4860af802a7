# SPDX-License-Identifier: MIT
"""The installed Python module cloudgen: the same bytes as `clouds
--export-clouds` with and without the look options, the array's shape and
ownership, the arguments (positional or keyword) and their defaults, the
cover curve and straight alpha, filling a caller's array, ValueError for every
value out of range, the type stubs, the import without NumPy, and the example
script.
Environment: CLOUDS_BIN (the program), EXAMPLES_DIR (examples/)."""
import ast
import math
import os
import re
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
OPTIONS = {"seamless": "--seamless", "roughness": "--roughness", "color": "--cloud-color", "coverage": "--coverage",
           "sharpness": "--sharpness", "straight_alpha": "--straight-alpha", "rules": "--rules",
           "cloud_scale": "--cloud-scale", "detail": "--detail", "shape_time": "--shape-time"}


def exported(tmp_path, seed, size, look):
    """The three PNGs the program writes, as arrays."""
    out = tmp_path / "export"
    cmd = [CLOUDS_BIN, "--export-clouds", str(out), "--seed", str(seed), "--cloud-size", str(size)]
    # The library's pixels are the texture's bytes unless straight, which the
    # program writes in the colour named.
    if not look.get("straight_alpha"):
        cmd.append("--as-uploaded")
    for key, value in look.items():
        cmd.append(OPTIONS[key])
        if key == "color":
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
    (99, 128, dict(roughness=5.5, color=(0x33, 0x66, 0xCC), coverage=0.4, sharpness=0.9, straight_alpha=True)),
    (3, 200, dict(seamless=True, sharpness=0.5, color=(0xFF, 0xE0, 0xC0))),
    (5, 256, dict(seamless=True, coverage=0.3, rules=cloudgen.RULES_1_1)),
    (6, 256, dict(cloud_scale=4, detail=0.5)), (8, 128, dict(seamless=True, cloud_scale=2, detail=1.5)),
    (10, 128, dict(seamless=True, shape_time=0.25)),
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


def test_arguments_are_positional_or_keywords_with_the_documented_defaults():
    assert np.array_equal(cloudgen.generate(), cloudgen.generate(size=256, mode=0, seed=0, seamless=False,
                                                                 roughness=8.0, color=(150, 150, 150)))
    assert cloudgen.generate(size=32, seed=1).tobytes() != cloudgen.generate(size=32, seed=2).tobytes()
    red = cloudgen.generate(size=32, seed=1, color=(255, 0, 0), roughness=2.5, mode=2)
    assert red[..., 1:3].max() == 0 and red[..., 0].max() > 0
    # In order: size, mode, seed, seamless, roughness, color, coverage, sharpness, straight_alpha, rules,
    # cloud_scale, detail, shape_time.
    assert np.array_equal(cloudgen.generate(32, 2, 1, False, 2.5, (255, 0, 0)), red)
    look = dict(size=40, mode=1, seed=6, seamless=True, roughness=4.0, color=(1, 2, 3), coverage=0.3,
                sharpness=0.8, straight_alpha=True, rules=cloudgen.RULES_CURRENT, cloud_scale=2.0, detail=1.25,
                shape_time=0.3)
    assert np.array_equal(cloudgen.generate(*look.values()), cloudgen.generate(**look))
    # The modes by name, and colour= as color=.
    assert [int(m) for m in (cloudgen.Mode.DENSE_BANKS, cloudgen.Mode.BROKEN_PUFFS,
                                  cloudgen.Mode.SOFT_HAZE)] == [0, 1, 2]
    assert np.array_equal(cloudgen.generate(32, cloudgen.Mode.SOFT_HAZE, 1, roughness=2.5, colour=(255, 0, 0)), red)
    with pytest.raises(TypeError):
        cloudgen.generate(32, color=(1, 2, 3), colour=(1, 2, 3))
    with pytest.raises(TypeError):
        cloudgen.generate(32, 0, 0, False, 8.0, None, None, None, False, 2, 1.0, 1.0, 0.0, None)  # colour=, out=: keywords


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
    straight = cloudgen.generate(size=128, seed=4, straight_alpha=True, color=(10, 20, 30))
    tinted = cloudgen.generate(size=128, seed=4, color=(10, 20, 30))
    assert np.array_equal(straight[..., 3], tinted[..., 3])
    assert (straight[straight[..., 3] > 0][:, :3] == (10, 20, 30)).all()


@pytest.mark.parametrize("kwargs,names", [
    (dict(size=1), "size 1 outside"), (dict(size=cloudgen.MAX_SIZE + 1), "size 8193"), (dict(size=-256), "size"),
    (dict(size=2**40), "size"), (dict(mode=3), "mode 3"), (dict(mode=-1), "mode -1"),
    (dict(seed=-1), "seed"), (dict(seed=2**32), "seed"),
    (dict(color=(256, 0, 0)), "color"), (dict(colour=(0, 0, -1)), "color"),
    (dict(roughness=math.nan), "roughness"), (dict(roughness=math.inf), "roughness"),
    (dict(roughness=1e300), "roughness"), (dict(roughness=-2 * cloudgen.MAX_ROUGHNESS), "roughness"),
    (dict(coverage=1.5), "coverage 1.5"), (dict(coverage=-0.1), "coverage"), (dict(sharpness=2.0), "sharpness 2"),
    (dict(coverage=math.nan), "coverage nan"), (dict(sharpness=1e300), "sharpness"),
    (dict(rules=0), "rules 0"), (dict(rules=3), "rules 3"), (dict(rules=2**40), "rules"),
    (dict(cloud_scale=3), "cloud_scale 3"), (dict(size=64, cloud_scale=32), "cloud_scale 32"),
    (dict(size=512, cloud_scale=0.5), "cloud_scale 0.5 .*size is 512"), (dict(size=4096, cloud_scale=0.25), "0.25"),
    (dict(detail=-1), "detail -1"), (dict(detail=math.nan), "detail nan"), (dict(shape_time=math.inf), "shape_time"),
    (dict(shape_time=1e300), "shape_time"),
])
def test_values_out_of_range_raise_value_error_naming_them(kwargs, names):
    with pytest.raises(ValueError, match=names):
        cloudgen.generate(**kwargs)


def test_half_the_cloud_scale_makes_larger_clouds_from_1024_on():
    assert cloudgen.MIN_CLOUD_SCALE == 0.5
    large = cloudgen.generate(1024, 2, 4, cloud_scale=cloudgen.MIN_CLOUD_SCALE)
    assert large.shape == (1024, 1024, 4)
    assert not np.array_equal(large, cloudgen.generate(1024, 2, 4))
    assert cloudgen.density16(1024, 2, 4, cloud_scale=0.5).shape == (1024, 1024)


def test_shape_time_goes_round_a_closed_path():
    still = cloudgen.generate(size=64, seed=9, mode=1, seamless=True)
    assert np.array_equal(cloudgen.generate(size=64, seed=9, mode=1, seamless=True, shape_time=1.0), still)
    assert np.array_equal(cloudgen.generate(size=64, seed=9, mode=1, seamless=True, shape_time=0.0), still)
    half = cloudgen.generate(size=64, seed=9, mode=1, seamless=True, shape_time=0.5)
    assert not np.array_equal(half, still)
    assert np.array_equal(cloudgen.generate(size=64, seed=9, mode=1, seamless=True, shape_time=1.5), half)


def test_the_modes_are_named_by_their_look():
    names = (cloudgen.Mode.DENSE_BANKS, cloudgen.Mode.BROKEN_PUFFS, cloudgen.Mode.SOFT_HAZE)
    assert tuple(int(m) for m in names) == (0, 1, 2)
    for name in ("DENSE_BANKS", "BROKEN_PUFFS", "SOFT_HAZE"):
        assert "Mode." + name in cloudgen.generate.__doc__


def test_the_limits_and_derived_seeds():
    assert (cloudgen.MIN_SIZE, cloudgen.MAX_SIZE) == (2, 8192)
    assert cloudgen.generate(size=2).shape == (2, 2, 4)
    seeds = {cloudgen.derived_seed(99, i) for i in range(3)}
    assert len(seeds) == 3
    with pytest.raises(ValueError):
        cloudgen.derived_seed(-1, 0)
    assert cloudgen.INTERFACE_VERSION == 2
    assert cloudgen.__version__.split(".")[0] == "2"
    assert cloudgen.bytes_for(64) == 64 * 64 * 4 and cloudgen.bytes_for(1) == 0


def test_the_docstrings_say_the_arguments_and_the_error():
    doc = cloudgen.generate.__doc__
    for word in ("size", "mode", "seed", "seamless", "roughness", "color", "colour", "coverage", "sharpness",
                 "straight_alpha", "rules", "cloud_scale", "detail", "shape_time", "out", "ValueError",
                 "(size, size, 4)"):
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
    assert bad.returncode == 2 and "size 1 outside 2..8192" in bad.stderr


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
    with pytest.raises(ValueError, match="strength"):
        cloudgen.normal_map(size=32, strength=math.inf)


def test_out_fills_a_callers_array_and_refuses_one_that_does_not_fit():
    want = cloudgen.generate(48, 1, 5, True)
    for out in (np.full((48, 48, 4), 0xA5, np.uint8), np.full(48 * 48 * 4, 0xA5, np.uint8)):
        got = cloudgen.generate(48, 1, 5, True, out=out)
        assert got is out
        assert out.tobytes() == want.tobytes()
    wide = np.zeros((48, 96, 4), np.uint8)
    view = wide[:, :48]  # not C-contiguous
    unwritable = np.zeros((48, 48, 4), np.uint8)
    unwritable.flags.writeable = False
    for bad, words in ((np.zeros((48, 48, 4), np.float32), "uint8"), (view, "C-contiguous"),
                       (np.zeros((48, 48, 3), np.uint8), "shape"), (np.zeros(48 * 48 * 4 - 1, np.uint8), "shape"),
                       (unwritable, "writeable")):
        with pytest.raises(ValueError, match=words):
            cloudgen.generate(48, out=bad)
    assert not wide.any() and not unwritable.any()
    # A bad value is named before the array is looked at.
    with pytest.raises(ValueError, match="size 1"):
        cloudgen.generate(1, out=np.zeros((1, 1, 4), np.uint8))
    with pytest.raises(TypeError):
        cloudgen.generate(48, out=bytearray(48 * 48 * 4))


def test_the_package_carries_its_type_stubs():
    folder = os.path.dirname(cloudgen.__file__)
    assert os.path.exists(os.path.join(folder, "py.typed"))
    with open(os.path.join(folder, "__init__.pyi")) as stubs:
        text = stubs.read()
    # The stubs parse, and each function's arguments are the module's own, in
    # its order, positional and keyword-only alike.
    stubbed = {f.name: f for f in ast.parse(text).body if isinstance(f, ast.FunctionDef)}
    for name in ("generate", "normal_map", "density16", "density_float", "derived_seed", "bytes_for"):
        signature = getattr(cloudgen, name).__doc__.splitlines()[0]
        head, _, keywords = signature[signature.index("(") + 1:signature.rindex(")")].partition("*, ")
        want = [re.match(r"\s*(\w+)", a).group(1) for a in re.split(r",(?![^\[]*\])", head) if a.strip()]
        want_kw = [re.match(r"\s*(\w+)", a).group(1) for a in re.split(r",(?![^\[]*\])", keywords) if a.strip()]
        assert [a.arg for a in stubbed[name].args.args] == want, name
        assert [a.arg for a in stubbed[name].args.kwonlyargs] == want_kw, name
    assert "class Mode" in text
    public = {n for n in dir(cloudgen) if not n.startswith("_")} - {"annotations"}
    # Every public name of the package is in the stubs.
    tree = ast.parse(text).body
    stubbed_names = set(stubbed) | {n.name for n in tree if isinstance(n, ast.ClassDef)} | {
        n.target.id for n in tree if isinstance(n, ast.AnnAssign)}
    assert public <= stubbed_names, public - stubbed_names


def test_without_numpy_the_import_fails_at_once_and_says_so():
    blocked = "import sys; sys.modules['numpy'] = None\nimport cloudgen"
    run = subprocess.run([sys.executable, "-c", blocked], capture_output=True, text=True, timeout=120,
                         env=dict(os.environ))
    assert run.returncode != 0
    assert "ImportError: cloudgen needs NumPy" in run.stderr


def fnv1a(values):
    """FNV-1a over 16-bit values as little-endian words."""
    h = 0xcbf29ce484222325
    for byte in values.astype("<u2").tobytes():
        h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def test_the_density_fields_hold_the_values_every_language_gives():
    # The same two fields are pinned in the C++ tests and the C consumer.
    fine = cloudgen.density16(64, cloudgen.Mode.BROKEN_PUFFS, 3, True)
    assert fine.shape == (64, 64) and fine.dtype == np.uint16
    assert fnv1a(fine) == 0xa0d0b9e8f9f1dd0c
    assert fnv1a(cloudgen.density16(size=100, mode=2, seed=8, coverage=0.4)) == 0xf79c262e528cd064
    field = cloudgen.density_float(64, 1, 3, True)
    assert field.shape == (64, 64) and field.dtype == np.float32
    assert np.array_equal(field, fine.astype(np.float32) / np.float32(65535))


def test_the_density_fields_follow_the_alpha_and_not_the_colour():
    for look in (dict(), dict(seamless=True), dict(coverage=0.3), dict(shape_time=0.4, mode=2)):
        alpha = cloudgen.generate(size=256, seed=21, **look)[..., 3].astype(float)
        fine = cloudgen.density16(size=256, seed=21, **look)
        assert np.array_equal(cloudgen.density16(size=256, seed=21, color=(255, 0, 0), straight_alpha=True, **look),
                              fine)
        off = np.abs(fine / 257.0 - alpha)
        assert off.mean() <= 3.0 and off.max() <= (64 if "coverage" in look else 12), look
        means = [fine[alpha == a].mean() for a in range(256) if np.count_nonzero(alpha == a) >= 70]
        assert all(b > a for a, b in zip(means, means[1:])), look
        if "coverage" in look:
            assert abs(np.count_nonzero(fine) / fine.size - look["coverage"]) <= 0.02


def test_the_density_fields_fill_out_and_refuse_what_generate_refuses():
    want = cloudgen.density16(48, 1, 5, True)
    for out in (np.full((48, 48), 7, np.uint16), np.full(48 * 48, 7, np.uint16)):
        assert cloudgen.density16(48, 1, 5, True, out=out) is out
        assert out.tobytes() == want.tobytes()
    floats = np.zeros((48, 48), np.float32)
    assert cloudgen.density_float(48, 1, 5, True, out=floats) is floats
    assert np.array_equal(floats, want / np.float32(65535))
    for bad in (np.zeros((48, 48), np.uint8), np.zeros((48, 47), np.uint16), np.zeros((48, 48, 1), np.uint16),
                np.zeros((96, 96), np.uint16)[::2, ::2]):
        with pytest.raises(ValueError, match="out"):
            cloudgen.density16(48, 1, 5, True, out=bad)
    with pytest.raises(ValueError, match="out"):
        cloudgen.density_float(48, out=np.zeros((48, 48), np.float64))
    with pytest.raises(ValueError, match="size 1 outside"):
        cloudgen.density16(1, out=np.zeros((1, 1), np.uint16))
    with pytest.raises(ValueError, match="cloud_scale 3"):
        cloudgen.density_float(64, cloud_scale=3)
    with pytest.raises(TypeError):
        cloudgen.density16(32, color=(1, 2, 3), colour=(1, 2, 3))
