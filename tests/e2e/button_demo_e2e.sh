#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The image-button example under Xvfb: the pointer hovers over the play button
# (its picture changes), clicks it and the colour bar (each click prints its
# control ID, the colour bar repaints the background), clicks a cut-away corner
# (nothing is printed) and ends the program with Escape. With "openbox" as the
# second argument the window manager frames the window: the buttons must still
# lie where the example puts them in the client area, and be found there.
set -u
build="${1:?build directory}"
wm="${2:-}"
demo="$build/examples/button_demo"
for tool in Xvfb xdotool import ${wm:+$wm xprop}; do
  command -v "$tool" >/dev/null || { echo "skip: $tool missing"; exit 77; }
done
[ -x "$demo" ] || { echo "FAIL: $demo not built"; exit 1; }

# shellcheck source=own_display.sh
. "$(dirname "${BASH_SOURCE[0]}")/own_display.sh"

start_own_xvfb
[ -n "$wm" ] && start_wm "$wm"

"$demo" >"$work/out" 2>&1 &
app_pid=$!
wait_ready_line
window=$(xdotool search --sync --name "Image buttons" | head -1)
[ -n "$window" ] || fail "no window"

# "button ID at X,Y size WxH" for each button.
place() { sed -n "s/^button $1 at \([0-9-]*\),\([0-9-]*\) size \([0-9]*\)x\([0-9]*\)$/\1 \2 \3 \4/p" "$work/out"; }
read -r px py pw ph < <(place 101) || fail "no place for button 101"
read -r cx cy cw ch < <(place 102) || fail "no place for button 102"
# The example asks for (24, 24) and (24, 120) of the client area, frame or not.
[ "$px,$py $cx,$cy" = "24,24 24,120" ] || fail "buttons at $px,$py and $cx,$cy, want 24,24 and 24,120"

pixel() {  # the colour at a point of the window as "r,g,b" (8-bit)
  import -window "$window" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1
}
clicks() { grep -c '^clicked' "$work/out"; }
pixel_is_not() { [ "$(pixel "$1" "$2")" != "$3" ]; }
clicks_reach() { [ "$(clicks)" -ge "$1" ]; }

# Hover: a point of the play button's blue disc (not its symbol) lightens.
# The pointer starts far from the buttons, so the disc shows its normal picture.
xdotool mousemove --window "$window" 600 400
before=$(pixel $((px + 10)) $((py + ph / 2)))
[ -n "$before" ] || fail "cannot read the window"
xdotool mousemove --window "$window" $((px + 12)) $((py + ph / 2))
wait_until "$LIMIT" "hover picture" pixel_is_not $((px + 10)) $((py + ph / 2)) "$before"

xdotool click 1
wait_output "click on the play button" clicks_reach 1
grep -q '^clicked 101: spinning 0' "$work/out" || fail "clicking the play button printed $(tail -1 "$work/out")"

# The colour bar changes the background.
bg_before=$(pixel 600 450)
xdotool mousemove --window "$window" $((cx + cw / 2)) $((cy + ch / 2))
xdotool click 1
wait_output "click on the colour bar" clicks_reach 2
grep -q '^clicked 102: .*background 1' "$work/out" || fail "clicking the colour bar printed $(tail -1 "$work/out")"
wait_until "$LIMIT" "new background" pixel_is_not 600 450 "$bg_before"

# A cut-away corner of the colour bar's rectangle is not the button. The
# click after it, on the bar itself, shows that the corner's click has been
# handled: the example takes its input in order.
xdotool mousemove --window "$window" $((cx + 1)) $((cy + 1))
xdotool click 1
xdotool mousemove --window "$window" $((cx + cw / 2)) $((cy + ch / 2))
xdotool click 1
wait_output "click on the colour bar after the corner" clicks_reach 3
{ [ "$(clicks)" -eq 3 ] && grep -q '^clicked 102: .*background 2' "$work/out"; } ||
  fail "a click outside the shape counted"

xdotool key --window "$window" Escape
wait_end
[ "$rc" -eq 0 ] || fail "exit code $rc after Escape"
echo "PASS${wm:+ under $wm}: hover, clicks with their IDs, a missed corner, Escape"
