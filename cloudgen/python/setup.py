# SPDX-License-Identifier: MIT
# Builds the cloudgen package from this source tree for the Python that runs
# pip, e.g. into a virtual environment:
#
#   python3 -m venv --system-site-packages env     # NumPy and pybind11 from Debian
#   env/bin/pip install --no-build-isolation ./cloudgen/python
#
# The compiled part takes the generator's sources in directly (no libcloudgen
# is needed beside it), with pybind11's setuptools helpers; the version is the
# one cloudgen.h states. Builds on setuptools and pybind11 (Debian:
# python3-setuptools, python3-pybind11, python3-dev).
import os
import re

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(HERE, "..", "include", "cloudgen", "cloudgen.h")) as header:
        return re.search(r'#define CLOUDGEN_VERSION_STRING "([^"]+)"', header.read()).group(1)


# Paths relative to this folder, where pip runs the build.
sources = ["cloudgen_module.cpp"] + [os.path.join("..", "src", name) for name in
                                     ("cloud_pixels.cpp", "height_maps.cpp", "normal_map.cpp",
                                      "public_interface.cpp", "c_interface.cpp")]
module = Pybind11Extension(
    "cloudgen._cloudgen", sources,
    # The generator's sources name each other from the tree's root (cloudgen/src/...).
    include_dirs=[os.path.join("..", "include"), os.path.join("..", "..")],
    cxx_std=20,
    # Debian's Python adds -Werror=format-security, which a format handed on
    # through a template (always a literal where it is written) trips.
    extra_compile_args=["-fvisibility=hidden", "-O2", "-Wno-format-security"])

setup(version=version(), ext_modules=[module], cmdclass={"build_ext": build_ext})
