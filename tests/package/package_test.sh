#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages, tested as a user gets them: `make` runs cpack on the
# build and unpacks every package into a scratch root (dpkg -x); the other
# cases run the unpacked program (--version, a headless frame and an export,
# each compared with the build's own binary), validate the menu entry, render
# the manual page, try the bash completion and ask lintian; `clean` removes
# the scratch folder. A case whose tool is missing is skipped (exit 77) and
# says which tool.
# Usage: package_test.sh CASE
# Environment: BUILD_DIR (the build), STATE (the scratch folder, made by
# `make`), CLOUDS_BIN (the build's binary), VERSION (the project's version),
# PYTHON (the interpreter the Python module is built for).
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }
skip() {
  echo "SKIPPED: $*"
  exit 77
}
needs() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (see tools/install-deps.sh)"
  done
}

ROOT=$STATE/root
SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DEBS=$STATE/debs
PROGRAM=$ROOT/usr/bin/clouds

# The cases after `make` use what it unpacked; when it was skipped, so are they.
unpacked() {
  [[ ! -f $STATE/skipped ]] || skip "$(cat "$STATE/skipped")"
  [[ -x $PROGRAM ]] || fail "no unpacked program at $PROGRAM (did the package_make test run?)"
}

# A scratch folder of this case inside STATE, removed however the case ends.
work_dir() {
  WORK=$(mktemp -d "$STATE/work.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
}

# The long options `clouds --help` lists, one a line.
help_options() {
  "$CLOUDS_BIN" --help | sed -n 's/^  \(-[a-zA-Z],\)\{0,1\}\(--[a-z][a-z0-9-]*\).*/\2/p'
}

case_make() {
  rm -rf "$STATE"
  mkdir -p "$DEBS" "$ROOT"
  local tool
  for tool in cpack dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed (see tools/install-deps.sh)" >"$STATE/skipped"
      skip "$(cat "$STATE/skipped")"
    fi
  done
  cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$DEBS" >"$STATE/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$STATE/cpack.log")"
  rm -rf "$DEBS/_CPack_Packages"
  local deb n=0
  for deb in "$DEBS"/*.deb; do
    [[ -e $deb ]] || break
    dpkg -x "$deb" "$ROOT"
    ok "unpacked $(basename "$deb")"
    n=$((n + 1))
  done
  compgen -G "$DEBS/clouds_${VERSION}-1_*.deb" >/dev/null || fail "no clouds package among: $(ls "$DEBS")"
  [[ -x $PROGRAM ]] || fail "the clouds package has no usr/bin/clouds"
}

# The program's package holds what it promises, and its dependencies name the
# package of every shared library the program loads.
case_contents() {
  unpacked
  needs readelf
  local f
  for f in usr/bin/clouds usr/share/clouds/{Floor04,rock,stoneblocks,marmorizato}.bmp \
           usr/share/man/man1/clouds.1.gz usr/share/applications/clouds.desktop \
           usr/share/icons/hicolor/scalable/apps/clouds.svg usr/share/bash-completion/completions/clouds \
           usr/share/doc/clouds/copyright usr/share/doc/clouds/changelog.Debian.gz; do
    [[ -f $ROOT/$f ]] || fail "not in the packages: $f"
  done
  ok "the program, its four pictures, manual page, menu entry, icon, completion and Debian documents"

  local deb depends lib path owner
  deb=$(compgen -G "$DEBS/clouds_*.deb")
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ -n $depends ]] || fail "the clouds package declares no dependencies"
  while read -r lib; do
    path=$(ldconfig -p | awk -v lib="$lib" '!path && $1 == lib && /x86-64/ { path = $NF } END { print path }')
    [[ -n $path ]] || fail "$lib (needed by clouds) is not known to ldconfig"
    owner=""
    for f in "$path" "$(readlink -f "$path")" "/usr${path#/usr}" "${path#/usr}"; do
      owner=$(dpkg -S "$f" 2>/dev/null | head -1 | cut -d: -f1) && [[ -n $owner ]] && break
    done
    [[ -n $owner ]] || fail "no installed package owns $path ($lib)"
    tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }' | grep -xF "$owner" >/dev/null ||
      fail "$lib comes from $owner, which the package's dependencies do not name: $depends"
  done < <(readelf -d "$PROGRAM" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  ok "Depends: $depends"
}

# The unpacked program, started from an empty folder, finds its pictures in
# the unpacked data folder and makes the very frame and cloud files that the
# build's own binary makes with the same seed.
case_run() {
  unpacked
  work_dir
  local got
  got=$("$PROGRAM" --version)
  [[ $got == "clouds $VERSION" ]] || fail "--version says '$got', not 'clouds $VERSION'"
  ok "--version: $got"

  mkdir "$WORK/packaged" "$WORK/built"
  local rc=0
  (cd "$WORK/packaged" &&
     exec "$PROGRAM" --headless --frames 3 --size 320x240 --seed 11 --screenshot frame.png) \
    2>"$WORK/err" || rc=$?
  [[ $rc == 0 ]] || fail "headless run ended with $rc: $(cat "$WORK/err")"
  ! grep -q 'texture picture' "$WORK/err" || fail "pictures not found: $(cat "$WORK/err")"
  (cd "$WORK/built" &&
     exec "$CLOUDS_BIN" --headless --frames 3 --size 320x240 --seed 11 --screenshot frame.png) 2>/dev/null
  cmp -s "$WORK/packaged/frame.png" "$WORK/built/frame.png" ||
    fail "the unpacked program's frame differs from the build's"
  ok "headless frame from an empty folder: pictures found, the same bytes as the build's"

  "$PROGRAM" --export-clouds "$WORK/packaged/sky" --seed 2024 --cloud-size 128 --seamless ||
    fail "export ended with $?"
  "$CLOUDS_BIN" --export-clouds "$WORK/built/sky" --seed 2024 --cloud-size 128 --seamless
  local i
  for i in 0 1 2; do
    cmp -s "$WORK/packaged/sky/cloud-$i.png" "$WORK/built/sky/cloud-$i.png" ||
      fail "exported cloud-$i.png differs from the build's"
  done
  ok "--export-clouds: three files, the same bytes as the build's"
}

case_desktop() {
  unpacked
  needs desktop-file-validate
  local entry=$ROOT/usr/share/applications/clouds.desktop out
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [[ -z $out ]] || fail "desktop-file-validate has remarks: $out"
  ok "desktop-file-validate: no remark"
  local exec icon
  exec=$(sed -n 's/^Exec=//p' "$entry")
  [[ $exec == "clouds --windowed" ]] || fail "the menu entry runs '$exec', not 'clouds --windowed'"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  compgen -G "$ROOT/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null ||
    fail "no icon '$icon' in the package's hicolor theme"
  ok "the entry runs the packaged program windowed, its icon '$icon' is in the package"
}

# The page renders with no complaint from man or groff and holds every option
# of --help, the controls, the exit codes and the files.
case_manual() {
  unpacked
  needs man
  work_dir
  local page=$ROOT/usr/share/man/man1/clouds.1.gz
  LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$page" >"$WORK/text" 2>"$WORK/err" ||
    fail "man -l failed: $(cat "$WORK/err")"
  [[ ! -s $WORK/err ]] || fail "man -l warns: $(cat "$WORK/err")"
  local heading
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS CONTROLS "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx "$heading" "$WORK/text" || fail "no section $heading in the manual page"
  done
  local option
  while read -r option; do
    # The options section starts each option's paragraph with its name.
    sed -n '/^OPTIONS$/,/^[A-Z]/p' "$WORK/text" | grep -E "^ +(-h,)?$option( |$)" >/dev/null ||
      fail "option $option of --help is not in the manual page's options"
  done < <(help_options)
  ok "every option of --help is in the page"
  # The exit codes and keys that --help names, each explained in its section.
  local help code status controls key
  help=$("$CLOUDS_BIN" --help | tr '\n' ' ')
  status=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' "$WORK/text")
  for code in $(sed 's/.*Exit codes: //' <<<"$help" | grep -oE '(^|, )[0-9]+(\+N)?' | tr -d ', '); do
    grep -qE "^ +${code/+/\\+}( |$)" <<<"$status" || fail "exit code $code is not explained"
  done
  controls=$(sed -n '/^CONTROLS$/,/^[A-Z]/p' "$WORK/text")
  for key in $(sed 's/.*Keys: \([^.]*\)\..*/\1/' <<<"$help" | grep -oE '(^|, )[A-Z][A-Za-z0-9/]*' | tr -d ', '); do
    grep -qE "^ +$key( |,|$)" <<<"$controls" || fail "key $key of --help is not among the controls"
  done
  for key in "left drag" "right drag"; do
    grep -qE "^ +$key" <<<"$controls" || fail "control '$key' is not explained"
  done
  grep -q 'Floor04.bmp' "$WORK/text" || fail "the pictures are not among the files"
  grep -q "clouds $VERSION" "$WORK/text" || fail "the page does not name version $VERSION"
  ok "sections, the keys and exit codes of --help, files and version $VERSION"
}

# Completion in a bash of its own: the options of --help after a dash, folders
# after --export-clouds, PNG files and folders after --screenshot, nothing
# after an option that takes a number.
case_completion() {
  unpacked
  needs bash
  work_dir
  mkdir "$WORK/shots" "$WORK/sub dir"
  touch "$WORK/a.png" "$WORK/b.txt"
  complete_words() {
    (cd "$WORK" && bash --norc --noprofile -c '
      source "$1"; shift
      COMP_WORDS=(clouds "$@"); COMP_CWORD=$#
      _clouds
      printf "%s\n" "${COMPREPLY[@]}" | sort' _ \
      "$ROOT/usr/share/bash-completion/completions/clouds" "$@")
  }
  local want got
  want=$(help_options | sort)
  got=$(complete_words --)
  [[ $got == "$want" ]] || fail "after '--' completes:"$'\n'"$got"$'\n'"not the options of --help:"$'\n'"$want"
  [[ $(complete_words --seed 5 --export-c) == --export-clouds ]] || fail "'--export-c' does not complete to --export-clouds"
  ok "options complete from --help"
  got=$(complete_words --export-clouds "")
  [[ $got == $'shots\nsub dir' ]] || fail "after --export-clouds: '$got', not the folders"
  got=$(complete_words --screenshot "")
  [[ $got == $'a.png\nshots\nsub dir' ]] || fail "after --screenshot: '$got', not the PNG files and folders"
  got=$(complete_words --frames "")
  [[ -z $got ]] || fail "after --frames: '$got', not nothing"
  ok "values: folders for --export-clouds, PNG files for --screenshot, none for numbers"
}

# The library's packages together: a C program built with pkg-config against
# the unpacked development package and run on the unpacked shared library
# makes the very pictures that the unpacked program exports.
case_library() {
  unpacked
  local name
  for name in libcloudgen2 libcloudgen-dev; do
    compgen -G "$DEBS/${name}_*.deb" >/dev/null || fail "no $name package among: $(ls "$DEBS")"
  done
  needs cc pkg-config readelf convert
  work_dir
  local pc libdir
  pc=$(find "$ROOT/usr" -name cloudgen.pc | head -1)
  [[ -n $pc ]] || fail "no cloudgen.pc in the development package"
  export PKG_CONFIG_SYSROOT_DIR=$ROOT PKG_CONFIG_LIBDIR=${pc%/*}
  local flags
  flags=$(pkg-config --cflags --libs cloudgen) || fail "pkg-config cannot read $pc"
  # shellcheck disable=SC2086  # the flags are words
  cc -std=c11 -Wall -Wextra -Werror -o "$WORK/cloud_bytes" "$SCRIPT_DIR/cloud_bytes.c" $flags ||
    fail "cloud_bytes.c does not build with: $flags"
  # pkgconf puts the root before the variable too; pkg-config of old does not.
  libdir=$(pkg-config --variable=libdir cloudgen)
  [[ $libdir == "$ROOT"/* ]] || libdir=$ROOT$libdir
  [[ -f $libdir/libcloudgen.a ]] || fail "no static library in $libdir"
  [[ $(readelf -d "$WORK/cloud_bytes") == *"(NEEDED)"*"[libcloudgen.so."* ]] ||
    fail "cloud_bytes is not linked to the shared library"
  ok "a C program builds with pkg-config ($flags)"

  (cd "$WORK" && LD_LIBRARY_PATH=$libdir ./cloud_bytes 96 31 && "$PROGRAM" --export-clouds sky --seed 31 --as-uploaded \
     --cloud-size 96 --seamless) || fail "cloud_bytes or the export failed"
  local i
  for i in 0 1 2; do
    convert "$WORK/sky/cloud-$i.png" -depth 8 "rgba:$WORK/exported-$i.rgba"
    cmp -s "$WORK/cloud-$i.rgba" "$WORK/exported-$i.rgba" ||
      fail "picture $i from the library differs from the program's export"
  done
  ok "the library's three pictures are the program's exported bytes"
}

# The Python module's package: where Debian's python3 looks, its dependencies
# named, and from the unpacked root it makes the program's exported pictures.
case_python() {
  unpacked
  local deb
  deb=$(compgen -G "$DEBS/python3-cloudgen_*.deb") ||
    skip "this build makes no python3-cloudgen package (the Python module was not built)"
  # The interpreter the module was built for: Debian's own, which the
  # package depends on (another python3 may come first on PATH).
  local python=${PYTHON:-/usr/bin/python3}
  needs "$python" convert
  work_dir
  local dir=/usr/lib/python3/dist-packages
  compgen -G "$ROOT$dir/cloudgen/_cloudgen.*.so" >/dev/null || fail "the package cloudgen is not in $dir"
  [[ -f $ROOT$dir/cloudgen/__init__.pyi && -f $ROOT$dir/cloudgen/py.typed ]] || fail "the package has no type stubs"
  "$python" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$dir" || fail "$python does not look in $dir"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *python3-numpy* && $depends == *"python3 (>= "* && $depends == *libstdc++6* ]] ||
    fail "Depends lacks python3, python3-numpy or the shared libraries: $depends"
  ok "the module is in $dir; Depends: $depends"

  (cd "$WORK" && "$PROGRAM" --export-clouds sky --seed 77 --cloud-size 80 --seamless --as-uploaded) || fail "the export failed"
  (cd "$WORK" && PYTHONPATH=$ROOT$dir "$python" -c '
import cloudgen, sys
seed = int(sys.argv[1])
for i in range(3):
    a = cloudgen.generate(size=80, mode=i, seed=cloudgen.derived_seed(seed, i), seamless=True)
    assert a.shape == (80, 80, 4) and str(a.dtype) == "uint8", (a.shape, a.dtype)
    open("python-%d.rgba" % i, "wb").write(a.tobytes())
' 77) || fail "the unpacked module does not import or generate"
  local i
  for i in 0 1 2; do
    convert "$WORK/sky/cloud-$i.png" -depth 8 "rgba:$WORK/exported-$i.rgba"
    cmp -s "$WORK/python-$i.rgba" "$WORK/exported-$i.rgba" ||
      fail "picture $i from the Python module differs from the program's export"
  done
  ok "the unpacked module's three pictures are the program's exported bytes"
}

# lintian finds no error in any package; its warnings are shown. Its scratch
# files (which it leaves behind) go to the case's own folder, not to /tmp.
case_lintian() {
  unpacked
  needs lintian
  work_dir
  local out
  out=$(TMPDIR=$WORK lintian --allow-root "$DEBS"/*.deb 2>&1) || true
  [[ -z $out ]] || echo "$out"
  ! grep -q '^E:' <<<"$out" || fail "lintian reports errors"
  ok "lintian: no error ($(grep -c '^W:' <<<"$out" || true) warnings)"
}

case_clean() {
  rm -rf "$STATE"
}

"case_${1:?case name}"
