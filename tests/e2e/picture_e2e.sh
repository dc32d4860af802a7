#!/usr/bin/env bash
# Where the demo finds its pictures, end to end: the real binary under the
# shared Xvfb server, started from other folders than its own, with pictures
# missing or replaced by things that are no files, and installed into a
# temporary prefix. The floor is read back with ImageMagick's import.
# Usage: picture_e2e.sh CASE   (cases at the bottom)
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the Xvfb fixture's state),
# CLOUDS_SOURCE_DIR (the clone), CLOUDS_BUILD_DIR (the build, for installing).
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

PICTURES=(Floor04.bmp rock.bmp stoneblocks.bmp marmorizato.bmp)

use_work_dir
WORK=$(cd "$WORK" && pwd -P)  # the messages name folders by their real path

# Starts binary $2 from folder $1 with the remaining arguments; stderr goes to
# APP_ERR.
start_from() {
  local dir=$1 bin=$2
  shift 2
  [[ -n $APP_ERR ]] || APP_ERR=$(mktemp)
  (cd "$dir" && exec "$bin" "$@") 2>"$APP_ERR" &
  APP_PID=$!
}

# Mean colour of a rectangle W H X Y of picture $1 as shares of the sum,
# "r g b" in thousandths: the colour without its brightness, which the light
# changes.
shares_in() {
  convert "$1" ${2:+-crop "${2}x${3}+${4}+${5}" +repage} \
    -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]\n' info: |
    awk '{ s = $1 + $2 + $3; if (s == 0) s = 1; printf "%d %d %d\n", 1000*$1/s, 1000*$2/s, 1000*$3/s }'
}

# Waits (up to $2 s) until the floor along the bottom of window $1 shows the
# floor picture's colours: the strip's colour shares lie within 0.03 of the
# picture's own. An untextured floor is lit white or grey, shares of a third
# each. Leaves the last screenshot in $WORK/floor.png.
wait_textured_floor() {
  local win=$1 end=$((SECONDS + $2)) want got=""
  want=$(shares_in "$SOURCE_PICTURES/Floor04.bmp")
  while ((SECONDS < end)); do
    kill -0 "$APP_PID" 2>/dev/null || fail "clouds ended before its floor was textured"
    if import -window "$win" "$WORK/floor.png" 2>/dev/null; then
      got=$(shares_in "$WORK/floor.png" 800 40 0 560)
      if awk -v w="$want" -v g="$got" 'BEGIN {
            split(w, a, " "); split(g, b, " ")
            for (i = 1; i <= 3; i++) { d = a[i] - b[i]; if (d < 0) d = -d; if (d > 30) exit 1 }
          }'; then
        ok "textured floor (colour shares $got per mille, the picture's $want)"
        return 0
      fi
    fi
    sleep 0.5
  done
  fail "the floor does not show the floor picture (colour shares $got per mille, the picture's $want)"
}

# Lines of stderr about pictures.
picture_lines() { grep -c 'texture picture' "$APP_ERR" || true; }

# Starts binary $2 from folder $1, checks the textured floor and that nothing
# was said about pictures, and ends it with Escape.
shows_textured_scene() {
  local dir=$1 bin=$2 win
  start_from "$dir" "$bin" --windowed
  win=$(wait_window "$TITLE")
  wait_textured_floor "$win" 60
  [[ $(picture_lines) == 0 ]] || fail "pictures reported missing: $(cat "$APP_ERR")"
  escape_exits_0 "$win"
  ok "started from $dir: textured scene, nothing said, exit 0"
}

# Installs the build into prefix $1.
install_into() {
  cmake --install "${CLOUDS_BUILD_DIR:?}" --prefix "$1" >"$WORK/install.log" 2>&1 ||
    fail "install into $1 failed: $(cat "$WORK/install.log")"
}

SOURCE_PICTURES="${CLOUDS_SOURCE_DIR:?}/app/demo/pictures"

# From the clone's root, as `./build/clouds` would be started.
case_from_root() {
  use_display
  shows_textured_scene "$CLOUDS_SOURCE_DIR" "$CLOUDS_BIN"
}

# From an empty folder anywhere.
case_from_empty_folder() {
  use_display
  mkdir "$WORK/empty"
  shows_textured_scene "$WORK/empty" "$CLOUDS_BIN"
}

# Installed into a temporary prefix, started from /; then the installed tree
# moved elsewhere, started from / again; the installed example finds its
# button pictures too.
case_installed() {
  use_display
  install_into "$WORK/prefix"
  for f in bin/clouds bin/button_demo "${PICTURES[@]/#/share/clouds/}"; do
    [[ -e $WORK/prefix/$f ]] || fail "not installed: $f"
  done
  ok "installed: bin/clouds, bin/button_demo, share/clouds/ with the pictures"
  shows_textured_scene / "$WORK/prefix/bin/clouds"
  mv "$WORK/prefix" "$WORK/moved"
  shows_textured_scene / "$WORK/moved/bin/clouds"

  # The example takes the size of each button's normal picture.
  "$WORK/moved/bin/button_demo" >"$WORK/demo.out" 2>&1 &
  APP_PID=$!
  wait_text "$WORK/demo.out" '^ready'
  local id size want
  for id in 101 102 103; do
    size=$(sed -n "s/^button $id at .* size \([0-9]*x[0-9]*\)$/\1/p" "$WORK/demo.out")
    want=$(identify -format '%wx%h' "$WORK/moved/share/clouds/pictures/button${id}N.BMP")
    [[ $size == "$want" ]] || fail "installed button_demo: button $id is $size, its picture $want"
  done
  ok "installed button_demo finds its pictures (buttons sized to them)"
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}

# One picture missing everywhere: one line names it and the folders looked in;
# the program still runs (the other surfaces textured) and ends normally.
case_missing_picture() {
  use_display
  install_into "$WORK/prefix"
  rm "$WORK/prefix/share/clouds/rock.bmp"
  mkdir "$WORK/run"
  start_from "$WORK/run" "$WORK/prefix/bin/clouds" --windowed
  local win
  win=$(wait_window "$TITLE")
  wait_text "$APP_ERR" 'texture picture'
  local want="clouds: texture picture \"rock.bmp\" not loaded: no such file in $WORK/run, $WORK/prefix/bin or $WORK/prefix/share/clouds"
  [[ $(picture_lines) == 1 ]] || fail "expected one line about pictures, got: $(cat "$APP_ERR")"
  grep -qxF "$want" "$APP_ERR" || fail "expected '$want', got: $(cat "$APP_ERR")"
  ok "one line: $want"
  wait_textured_floor "$win" 60
  escape_exits_0 "$win"
  ok "still runs with the floor textured, exit 0"
}

# A FIFO, a directory, a link to /dev/zero and a socket in place of the
# pictures, in the folder the program starts from: start-up finishes, each is
# named once, and the program ends after its frames.
case_hostile_pictures() {
  use_display
  mkdir "$WORK/run"
  mkfifo "$WORK/run/rock.bmp"
  mkdir "$WORK/run/Floor04.bmp"
  ln -s /dev/zero "$WORK/run/stoneblocks.bmp"
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$WORK/run/marmorizato.bmp"
  local rc=0
  (cd "$WORK/run" && exec timeout -k 5 120 "$CLOUDS_BIN" --windowed --frames 3) 2>"$WORK/err" || rc=$?
  [[ $rc != 124 && $rc != 137 ]] || fail "clouds hung with a FIFO, a directory, /dev/zero and a socket as pictures"
  [[ $rc == 0 ]] || fail "exit code $rc: $(cat "$WORK/err")"
  local pic kind
  for pic in rock.bmp:FIFO Floor04.bmp:directory stoneblocks.bmp:'character device' marmorizato.bmp:socket; do
    kind=${pic#*:}
    pic=${pic%%:*}
    grep -qxF "clouds: texture picture \"$pic\" not loaded: $WORK/run/$pic is a $kind, not a regular file" "$WORK/err" ||
      fail "no line for $pic as a $kind: $(cat "$WORK/err")"
  done
  [[ $(grep -c 'texture picture' "$WORK/err") == 4 ]] || fail "expected four lines: $(cat "$WORK/err")"
  ok "start-up finished, exit 0, each of the four named once"
}

"case_${1:?case name}"
