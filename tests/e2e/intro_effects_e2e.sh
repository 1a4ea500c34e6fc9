#!/usr/bin/env bash
# End-to-end runs of the test stage's intro effect (make_test_data), which
# holds one emitter of every particle kind: the stage played by a player's
# decide taps (--stage 0, as stage_e2e.sh plays it) once with every
# emitter (the case "all", whose frame the other cases share through the
# folder KEPT) and once per case with its emitter left out (make_test_data
# --without-emitter); the frame 36 frames after the intro starts its effect
# (its step 5) differs between the two runs only where that emitter draws:
# in its own colour, about its place.
# Places are the emitters' (x, up) from the Start event
# (kTestIntroEmitters), seen by the camera behind the lead at the end of the
# intro in a 640 x 360 frame: at the Start event's depth a unit is 1.3
# pixels, x 0 is the frame's column 320 and the ground row 350.
# usage: intro_effects_e2e.sh all|EMITTER PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA KEPT
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$2
make_test_data=$3
kept=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

. "$here/e2e_lib.sh" || exit 1


# play DIR FRAMES [MAKE_TEST_DATA OPTIONS]: the stage played into DIR with
# its frames FRAMES dumped as DIR/x<frame>.png, traced.
play() {
  local dir=$1 dumps=$2
  shift 2
  mkdir -p "$dir"
  "$make_test_data" "$dir/data" "$@" >/dev/null || fail "make_test_data $* failed"
  printf '[database]\npath=%s/data\n' "$dir" >"$dir/ApplicationConfig.ini"
  local keys=() shots=() f
  for f in $(seq 158 24 254); do keys+=(--inject-key "$f:K:down" --inject-key "$((f + 3)):K:up"); done
  for f in $dumps; do shots+=(--dump-frame "$f" "$dir/x$f.png"); done
  (cd "$dir" && XDG_DATA_HOME="$dir/home" "$bin" --headless "${small_frame[@]}" --skip-logo --skip-fades \
    --fixed-step --trace-stage --stage 0 --frames 262 "${keys[@]}" "${shots[@]}" >"$dir/out" 2>"$dir/err") ||
    fail "the run in $dir failed: $(tail -3 "$dir/err")"
}

if [ "$case_name" = all ]; then
  # The run with every emitter, kept: the frame the cases compare against.
  play "$work/all" "$(seq 196 256)"
  start=$(sed -n 's/^quorvale: frame \([0-9]*\) stage intro step 5$/\1/p' "$work/all/err")
  [ -n "$start" ] || fail "the intro never reached its effect"
  frame=$((start + 36))
  [ -f "$work/all/x$frame.png" ] || fail "frame $frame was not dumped"
  rm -rf "$kept"
  mkdir -p "$kept"
  cp "$work/all/x$frame.png" "$kept/all.png" && echo "$frame" >"$kept/frame" || fail "cannot keep the run in '$kept'"
  echo "ok (all: frame $frame)"
  exit 0
fi

# name, colour, place x and up at the frame checked (the travelling quads
# of modes 4 and 5 have moved 18 units along x by then; the trail's
# ribbon has risen 36 units from its place).
row=$(awk -v n="$case_name" '$1 == n' <<'EMITTERS'
quad_a ff00ff 0 215
quad_b0 ff0000 -210 235
quad_b1 ff8000 -145 235
quad_b2_draw ffff00 -210 180
quad_b2_camera 80ff80 -145 180
quad_b3 00a0a0 -80 180
quad_b4 00ffff -207 110
quad_b5 0080ff -142 110
trail 0000ff -80 108
point 8000ff 80 110
model ff0080 145 110
gpu ffffff 210 110
fields a06000 80 180
group ffa0a0 145 180
EMITTERS
)
[ -n "$row" ] || fail "no emitter named '$case_name'"
read -r _ colour place_x place_up <<<"$row"

[ -f "$kept/frame" ] || fail "no run with every emitter kept in '$kept'"
frame=$(cat "$kept/frame")
play "$work/without" "$frame" --without-emitter "$case_name"
[ -f "$work/without/x$frame.png" ] || fail "frame $frame was not dumped"
read -r _ changed _ matching _ cx cy < <(python3 "$here/png_probe.py" --changed "$kept/all.png" \
  "$work/without/x$frame.png" "$colour")
want_x=$(awk -v x="$place_x" 'BEGIN { printf "%d", 320 + 1.3 * x }')
want_y=$(awk -v y="$place_up" 'BEGIN { printf "%d", 350 - 1.3 * y }')
echo "frame $frame: $changed pixels changed, $matching of colour $colour about $cx, $cy (place $want_x, $want_y)"
# A particle about 25 units to each side covers some 65 x 65 pixels; all
# but the edges' blends are its colour.
[ "$matching" -ge 900 ] || fail "$case_name drew $matching pixels of $colour"
[ $((matching * 10)) -ge $((changed * 9)) ] || fail "$case_name changed $changed pixels, $matching of its colour"
dx=$((cx - want_x))
dy=$((cy - want_y))
[ $((dx * dx + dy * dy)) -le $((30 * 30)) ] || fail "$case_name drew about $cx, $cy, not $want_x, $want_y"
echo "ok ($case_name)"
