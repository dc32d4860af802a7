#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cloud generator as programs outside this tree meet it once installed.
# One step per call (CTest runs each as a test of its own):
#   install  cmake --install of the library (components lib and dev) and the
#            Python module (component python) into PREFIX
#   alone    the shared library carries its interface version in its SONAME,
#            needs nothing but the C++ runtime and exports the public
#            interface alone, and its sources include no SDL, GL, GLU or X11
#            header
#   cxx      a CMake project that finds it through find_package makes the very
#            bytes `clouds --export-clouds` writes, linked shared and static
#   c        so does a C program built through pkg-config
#   python   pytest over the installed Python module
#   venv     the package built by pip from a copy of the source tree into a
#            fresh virtual environment (--system-site-packages, for Debian's
#            NumPy, setuptools and pybind11; no index, no network), where the
#            same pytest cases pass
#   examples the C++ and C examples write the same picture, and say what is
#            wrong with a bad size, the worker-thread example runs, and the
#            evolving-clouds one closes its loop (the Python example is one of
#            the pytest cases)
#   clean    removes PREFIX (each step removes its own scratch folder; the
#            examples step, which needs no PREFIX, may still be running)
# Environment: SOURCE_DIR, BUILD_DIR, PREFIX, LIBDIR and PYTHON_DIR (relative to
# PREFIX), SCRATCH (this step's scratch folder, removed when it ends),
# CLOUDS_BIN, CXX, CC, PYTHON, EXAMPLE_CXX, EXAMPLE_C, EXAMPLE_SKY and
# EXAMPLE_EVOLVING (the built examples).
set -euo pipefail
step=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }

# The export settings compared: seed, size and the look, in the consumers'
# words (clouds_options turns them into the program's options).
CASES=("7 256" "4000000000 100 seamless" "12345 513"
       "99 128 roughness=5.5 color=3366cc coverage=0.4 sharpness=0.9 straight"
       "3 200 seamless sharpness=0.5 color=ffe0c0"
       "5 256 seamless coverage=0.3 rules=1" "6 256 cloud_scale=4 detail=0.5 shape_time=0.25")

# The program's options for the consumers' words. The library's pixels are
# the texture's bytes unless straight: --as-uploaded, or the program's
# straight alpha in the colour named.
clouds_options() {
  local word form=--as-uploaded
  for word in "$@"; do
    case $word in
      seamless) echo --seamless ;;
      straight) form=--straight-alpha ;;
      roughness=*) echo --roughness "${word#*=}" ;;
      color=*) echo --cloud-color "${word#*=}" ;;
      coverage=*) echo --coverage "${word#*=}" ;;
      sharpness=*) echo --sharpness "${word#*=}" ;;
      rules=*) echo --rules "${word#*=}" ;;
      cloud_scale=*) echo --cloud-scale "${word#*=}" ;;
      detail=*) echo --detail "${word#*=}" ;;
      shape_time=*) echo --shape-time "${word#*=}" ;;
      *) fail "no option for $word" ;;
    esac
  done
  echo "$form"
}

work=""
use_scratch() {
  work=$SCRATCH/$step
  rm -rf "$work"
  mkdir -p "$work"
  trap 'rm -rf "$work"' EXIT
}

# Runs the consumer "$@" (a command taking OUT SEED SIZE [LOOK...]) on every
# case and compares its files with the program's export.
same_as_export() {
  local what=$1
  shift
  local c seed size look options
  for c in "${CASES[@]}"; do
    read -r seed size look <<<"$c"
    read -ra look <<<"$look"
    options=$(clouds_options "${look[@]}")
    rm -rf "$work/export" "$work/raw"
    mkdir -p "$work/raw"
    # shellcheck disable=SC2086  # the options are words
    "$CLOUDS_BIN" --export-clouds "$work/export" --seed "$seed" --cloud-size "$size" $options ||
      fail "clouds --export-clouds --seed $seed --cloud-size $size" $options
    "$@" "$work/raw" "$seed" "$size" "${look[@]}" || fail "$what ($c) failed"
    "$PYTHON" "$here/same_bytes.py" "$work/export" "$work/raw" || fail "$what: bytes differ from the export ($c)"
    ok "$what: $c: the export's bytes"
  done
}

case $step in
  install)
    rm -rf "$PREFIX"
    for component in lib dev python; do
      cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component "$component" >/dev/null ||
        fail "cmake --install --component $component"
    done
    for f in "include/cloudgen/cloudgen.hpp" "include/cloudgen/cloudgen.h" "$LIBDIR/libcloudgen.a" \
             "$LIBDIR/libcloudgen.so" "$LIBDIR/pkgconfig/cloudgen.pc" "$LIBDIR/cmake/cloudgen/cloudgenConfig.cmake"; do
      [[ -e $PREFIX/$f ]] || fail "$f not installed"
    done
    compgen -G "$PREFIX/$PYTHON_DIR/cloudgen/_cloudgen*.so" >/dev/null || fail "no Python package in $PYTHON_DIR"
    for f in __init__.py __init__.pyi py.typed; do
      [[ -f $PREFIX/$PYTHON_DIR/cloudgen/$f ]] || fail "cloudgen/$f not installed"
    done
    ok "installed into $PREFIX"
    ;;

  alone)
    lib=$PREFIX/$LIBDIR/libcloudgen.so
    version=$(sed -n 's/^#define CLOUDGEN_INTERFACE_VERSION \([0-9]*\).*/\1/p' "$PREFIX/include/cloudgen/cloudgen.h")
    soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [[ $soname == "libcloudgen.so.$version" ]] || fail "SONAME '$soname', not libcloudgen.so.$version"
    [[ -e $PREFIX/$LIBDIR/$soname ]] || fail "$soname not installed"
    while read -r needed; do
      case $needed in
        libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.*) ;;
        *) fail "libcloudgen needs $needed" ;;
      esac
    done < <(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    if ldd "$lib" | grep -Ei 'SDL|libGL|libGLU|libX11|libxcb'; then fail "ldd lists a window-system library"; fi
    ok "$soname needs only the C++ runtime"
    # What it shows: the C names and the public C++ ones, never the
    # generator's own upper-case entries.
    exported=$(nm -D --defined-only -C "$lib" | sed -n 's/^[0-9a-f]* [A-Za-z] //p')
    for name in cloudgen_generate cloudgen_params_init cloudgen_version "cloudgen::generate(" "cloudgen::Error::"; do
      grep -qF "$name" <<<"$exported" || fail "$soname does not export $name"
    done
    if grep -E 'cloudgen::([A-Z]{3,}|detail)' <<<"$exported"; then fail "$soname exports the generator's own names above"; fi
    ok "$soname exports the public interface alone"
    # Every header the library's sources take in, as the compiler finds them.
    for src in "$SOURCE_DIR"/cloudgen/src/*.cpp; do
      headers=$("$CXX" -std=c++20 -M -I "$SOURCE_DIR/cloudgen/include" -I "$SOURCE_DIR" "$src")
      if grep -Eo '[^ ]*(SDL|/GL/|/X11/|/GLES)[^ ]*' <<<"$headers"; then
        fail "$(basename "$src") includes the headers above"
      fi
    done
    ok "the library's sources include no SDL, GL or X11 header"
    ;;

  cxx)
    use_scratch
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$here/consumer" -B "$work/build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
      >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "the consumer project did not configure"; }
    grep -q "$PREFIX" "$work/build/CMakeCache.txt" || fail "find_package did not find the installed package"
    cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "the consumer did not build"; }
    ldd "$work/build/consumer" | grep "libcloudgen.so.* => $PREFIX/" >/dev/null || fail "the consumer does not load the installed library"
    if ldd "$work/build/consumer_static" | grep libcloudgen >/dev/null; then fail "the static consumer loads libcloudgen"; fi
    same_as_export "find_package consumer (shared)" "$work/build/consumer"
    same_as_export "find_package consumer (static)" "$work/build/consumer_static"
    ;;

  c)
    use_scratch
    export PKG_CONFIG_PATH=$PREFIX/$LIBDIR/pkgconfig
    pkg-config --exists cloudgen || fail "pkg-config does not know cloudgen"
    [[ $(pkg-config --variable=includedir cloudgen) -ef $PREFIX/include ]] || fail "cloudgen.pc names another prefix"
    # shellcheck disable=SC2046  # pkg-config's flags are words
    "$CC" -std=c11 -Wall -Wextra -Werror -o "$work/consumer_c" "$here/consumer.c" \
      $(pkg-config --cflags --libs cloudgen) -lm || fail "the C consumer did not build through pkg-config"
    LD_LIBRARY_PATH=$(pkg-config --variable=libdir cloudgen)
    export LD_LIBRARY_PATH
    same_as_export "pkg-config C consumer" "$work/consumer_c"
    ;;

  python)
    use_scratch
    export PYTHONPATH=$PREFIX/$PYTHON_DIR PYTHONDONTWRITEBYTECODE=1
    # The module found must be the installed one.
    where=$("$PYTHON" -c 'import cloudgen; print(cloudgen.__file__)')
    [[ $where == "$PREFIX/"* ]] || fail "Python imports cloudgen from $where"
    CLOUDS_BIN=$CLOUDS_BIN EXAMPLES_DIR=$SOURCE_DIR/examples \
      "$PYTHON" -m pytest -q -p no:cacheprovider --basetemp="$work/pytest" "$here/test_cloudgen.py"
    ;;

  venv)
    use_scratch
    # A copy, so that the build's own files (build/, *.egg-info) stay out of
    # the source tree.
    mkdir -p "$work/tree"
    cp -r "$SOURCE_DIR/cloudgen" "$work/tree/cloudgen"
    "$PYTHON" -m venv --system-site-packages "$work/env" || fail "python3 -m venv failed"
    export PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1
    unset PYTHONPATH
    "$work/env/bin/pip" install -q --no-build-isolation --no-index "$work/tree/cloudgen/python" \
      >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; fail "pip install ./cloudgen/python failed"; }
    where=$(cd "$work" && "$work/env/bin/python" -c 'import cloudgen; print(cloudgen.__file__)')
    [[ $where == "$work/env/"* ]] || fail "the virtual environment imports cloudgen from $where"
    [[ -f ${where%/*}/py.typed && -f ${where%/*}/__init__.pyi ]] || fail "pip installed no type stubs"
    ok "pip installed cloudgen into a fresh virtual environment"
    (cd "$work" && CLOUDS_BIN=$CLOUDS_BIN EXAMPLES_DIR=$SOURCE_DIR/examples \
      "$work/env/bin/python" -m pytest -q -p no:cacheprovider --basetemp="$work/pytest" "$here/test_cloudgen.py") ||
      fail "pytest in the virtual environment"
    ;;

  examples)
    use_scratch
    "$EXAMPLE_CXX" "$work/cxx.ppm" 96 42 >/dev/null || fail "the C++ example failed"
    "$EXAMPLE_C" "$work/c.ppm" 96 42 0 >/dev/null || fail "the C example failed"
    cmp -s "$work/cxx.ppm" "$work/c.ppm" || fail "the C and C++ examples wrote different pictures"
    [[ $(head -c 2 "$work/c.ppm") == P6 ]] || fail "the examples wrote no PPM file"
    ok "the C++ and C examples write the same picture"
    for example in "$EXAMPLE_CXX" "$EXAMPLE_C"; do
      rc=0
      "$example" "$work/bad.ppm" 1 2>"$work/err" >/dev/null || rc=$?
      [[ $rc == 2 ]] || fail "$(basename "$example") with size 1 ended with $rc, not 2"
      grep -q "size\|SIZE" "$work/err" || fail "$(basename "$example") did not say the size was wrong: $(cat "$work/err")"
      [[ ! -e $work/bad.ppm ]] || fail "$(basename "$example") wrote a file for size 1"
    done
    ok "both refuse size 1 with exit code 2 and say why"
    said=$("$EXAMPLE_SKY" 64 3) || fail "the worker-thread example failed"
    [[ $said == "3 skies of 64 x 64 in "* ]] || fail "the worker-thread example said: $said"
    rc=0
    "$EXAMPLE_SKY" 1 2>/dev/null >/dev/null || rc=$?
    [[ $rc == 2 ]] || fail "the worker-thread example with size 1 ended with $rc, not 2"
    ok "the worker-thread example makes its skies between frames"
    said=$("$EXAMPLE_EVOLVING" "$work" 64 4) || fail "the evolving-clouds example failed: $said"
    [[ $said == "4 frames of 64 x 64, cloud share "*"; time 1 is time 0" ]] ||
      fail "the evolving-clouds example said: $said"
    for i in 0 3; do
      [[ $(head -c 2 "$work/frame-$i.pgm") == P5 && $(head -c 2 "$work/normals-$i.ppm") == P6 ]] ||
        fail "the evolving-clouds example wrote no frame $i"
    done
    cmp -s "$work/frame-0.pgm" "$work/frame-1.pgm" && fail "the evolving-clouds example's frames do not change"
    rc=0
    "$EXAMPLE_EVOLVING" "$work" 1 2>/dev/null >/dev/null || rc=$?
    [[ $rc == 2 ]] || fail "the evolving-clouds example with size 1 ended with $rc, not 2"
    ok "the evolving-clouds example makes a closed loop of frames and their normal maps"
    ;;

  clean)
    rm -rf "$PREFIX"
    ;;

  *)
    fail "unknown step $step"
    ;;
esac
