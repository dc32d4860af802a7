#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An image button under a framed GL window, on a display of our own with the
# openbox window manager: the button created at (X, Y) in the client area moves
# to its offset from the window's outer corner less 3 and 19, so it ends at
# (X + frame left - 3, Y + frame top - 19), moved from (X, Y) by how far the
# real frame differs from a 3-pixel border under a 19-pixel caption. The frame
# is read from the window manager (_NET_FRAME_EXTENTS) and the client's place
# on the screen from the X server; clicks then find the button exactly there.
set -u
bin="${1:?button_frame binary}"
for tool in Xvfb openbox xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "skip: $tool missing"; exit 77; }
done
[ -x "$bin" ] || { echo "FAIL: $bin not built"; exit 1; }

X=100 Y=80 W=40 H=30  # where the program creates its button, and its size

# shellcheck source=own_display.sh
. "$(dirname "${BASH_SOURCE[0]}")/own_display.sh"

start_own_xvfb
start_wm openbox

"$bin" "$X" "$Y" >"$work/out" 2>&1 &
app_pid=$!
wait_ready_line
grep -q '^no frame' "$work/out" && fail "the window's frame was not known right after CREATEOGLWINDOW"
window=$(xdotool search --name '^Framed button$' | head -1)
[ -n "$window" ] || fail "no window"

# The frame as the window manager publishes it: left, right, top, bottom.
read -r fl fr ft fb < <(xprop -id "$window" _NET_FRAME_EXTENTS |
  sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)$/\1 \2 \3 \4/p')
[ -n "${fb:-}" ] || fail "openbox published no frame extents"
[ $((fl + ft)) -gt 0 ] || fail "openbox drew no frame ($fl $fr $ft $fb)"
ax=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\)/\1/p')
ay=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *\(-*[0-9]*\)/\1/p')

field() { sed -n "s/^$1 //p" "$work/out"; }
read -r cw ch < <(field client)
read -r wl wt wr wb < <(field window)
read -r bl bt br bb < <(field button)

# The window's outer rectangle is the client area grown by the real frame.
want="$((ax - fl)) $((ay - ft)) $((ax + cw + fr)) $((ay + ch + fb))"
[ "$wl $wt $wr $wb" = "$want" ] ||
  fail "window rectangle $wl $wt $wr $wb, want $want (client at $ax,$ay, frame $fl $fr $ft $fb)"

# The button, in client coordinates.
ex=$((X + fl - 3)) ey=$((Y + ft - 19))
got="$((bl - ax)) $((bt - ay)) $((br - bl)) $((bb - bt))"
[ "$got" = "$ex $ey $W $H" ] ||
  fail "button at $got, want $ex $ey $W $H (frame left $fl, top $ft)"

# Clicks: just inside two opposite corners of that rectangle count, just
# outside them does not.
clicks() { grep -c '^clicked 201$' "$work/out"; }
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1 >/dev/null 2>&1; }
clicks_reach() { [ "$(clicks)" -ge "$1" ]; }
click_at $((ex + 1)) $((ey + 1))
wait_output "first click counted" clicks_reach 1
click_at $((ex + W - 2)) $((ey + H - 2))
wait_output "second click counted" clicks_reach 2
# The two clicks just outside are handled before a third one inside, as the
# program takes its input in order: once that one counts, they have not.
click_at $((ex - 1)) $((ey - 1))
click_at $((ex + W)) $((ey + H))
click_at $((ex + W / 2)) $((ey + H / 2))
wait_output "third click counted" clicks_reach 3
[ "$(clicks)" -eq 3 ] || fail "a click outside the button counted"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
echo "PASS: frame $fl $fr $ft $fb; button created at $X,$Y ends at $ex,$ey and takes clicks there"
