#!/usr/bin/env bash
# End-to-end runs of an action stage on the test data folder
# (make_test_data), started by the program's --stage test option once the
# title is up: the stage loads behind the loading screen and runs, its main
# steps traced, places the lead at its Start event and shows its field's
# ground once the intro is over; a
# mission the scenario tables do not hold, and a bad option, end the run
# with 1.
# The intro's effect shows its quads while the intro waits on it.
# The test stage's enemy appears ahead of the lead with its life gauge;
# the lead and the enemy show as figures in their own colours at the start
# of play, their idle motions move their arms, and the lead's pixels move
# as it runs;
# the pause key opens the pause menu and the cancel key resumes play.
# The test stage's goal message shows once the intro is over.
# The mini map shows the field's picture about the lead, with its arrow.
# Its barrier appears behind the lead and stops the lead's walk.
# The lead's attack defeats the stage's enemy, which clears the stage: its
# clear pose plays before the result.
# The enemies' drops, a medal and a key, show once they are defeated and go
# from the frame as the lead takes them, each counted.
# Every run is on the fixed step (--fixed-step): a frame is one period of
# the game whatever the machine's load, so a frame named here is the same
# moment of play on every machine; each run presses its keys at the first
# frame they act and ends soon after the last moment it checks. No case
# here is about the logos: every stage run skips them (--skip-logo), and
# the title starts at frame 94.
# Seven cases check one run, the stage with the decide taps alone: the
# tapped-run case plays it once and keeps it in TAPPED_RUN, and those cases
# read it from there; without TAPPED_RUN each plays it itself.
# usage: stage_e2e.sh CASE PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA [TAPPED_RUN]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$2
make_test_data=$3
tapped=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh" || exit 1

# The cases that read the kept tapped run play nothing: they need no test
# data.
reads_kept_run=
case "$case_name" in
  plays | start-point | ground | intro-effect | goal-message | mini-map | enemy-appears)
    [ -z "$tapped" ] || reads_kept_run=1
    ;;
esac
if [ -z "$reads_kept_run" ]; then
  "$make_test_data" "$work/data" >/dev/null || fail "make_test_data failed"
  printf '[database]\npath=%s/data\n' "$work" > ApplicationConfig.ini
fi

# game_states: the game states the trace printed, in order.
game_states() {
  sed -n 's/^quorvale: frame [0-9]* stage state \([0-9]*\)$/\1/p' "$work/err" | tr '\n' ' '
}

# decide_taps LAST: the decide key (K) tapped every 24 frames from 158 to
# LAST, as a player would press it. With the logos skipped, 158 is the
# first frame the loading screen takes it (the stage has loaded), and 182
# the first the intro takes, which cuts its camera flight short: play
# begins at frame 257.
decide_taps() {
  keys=()
  for f in $(seq 158 24 "$1"); do keys+=(--inject-key "$f:K:down" --inject-key "$((f + 3)):K:up"); done
}

# tapped_run: the stage played with the decide taps alone for 545 frames,
# the logos skipped, traced (modes too), with the frames its cases check
# dumped as $work/<letter><frame>.png: f for plays (one while the stage
# loads, one after), g for ground (from ten frames into play) and
# goal-message (the intro before the message, the message's time, two
# frames after it), x for intro-effect (while the intro waits on its
# effect and the 60 frames after it), m for mini-map, e for enemy-appears.
# The run ends soon after the goal message's last checked frame. Read from
# TAPPED_RUN when it was given: on the fixed step the same keys give the
# same trace and frames.
tapped_run() {
  if [ -n "$tapped" ]; then
    [ -f "$tapped/rc" ] || fail "no tapped run kept in '$tapped'"
    cp "$tapped"/*.png "$work/" || fail "cannot copy the tapped run's frames"
    cp "$tapped/out" "$tapped/err" "$work/"
    rc=$(cat "$tapped/rc")
    return
  fi
  decide_taps 545
  local f
  dumps=()
  for f in 150 200; do dumps+=(--dump-frame "$f" "$work/f$f.png"); done
  for f in 200 220 240 $(seq 267 20 447) 517 537; do dumps+=(--dump-frame "$f" "$work/g$f.png"); done
  for f in $(seq 198 4 254) $(seq 260 4 316); do dumps+=(--dump-frame "$f" "$work/x$f.png"); done
  for f in $(seq 370 50 520); do dumps+=(--dump-frame "$f" "$work/m$f.png"); done
  for f in 325 345 365; do dumps+=(--dump-frame "$f" "$work/e$f.png"); done
  run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-modes --trace-stage --stage 0 --frames 545 \
    "${keys[@]}" "${dumps[@]}"
}

# main_steps: the main steps the trace printed, in order.
main_steps() {
  sed -n 's/^quorvale: frame [0-9]* stage main step \(-\{0,1\}[0-9]*\)$/\1/p' "$work/err" | tr '\n' ' '
}

case "$case_name" in
  tapped-run)
    # The run the seven cases below check, kept for them.
    [ -n "$tapped" ] || fail "no folder to keep the tapped run in"
    keep=$tapped
    tapped=
    tapped_run
    expect_rc 0
    rm -rf "$keep"
    mkdir -p "$keep"
    cp "$work"/*.png "$work/out" "$work/err" "$keep/" || fail "cannot keep the tapped run in '$keep'"
    echo "$rc" >"$keep/rc"
    ;;
  plays)
    # The title, the stage's load and some of its play; the run ends by
    # its frame count while the stage plays. Of the frames dumped (f150 and
    # f200), the trace says which was drawn while the stage loaded (main
    # step 2) and which while it played (main step 4).
    tapped_run
    expect_rc 0
    expect_err "quorvale: frame [0-9]* mode 2"
    steps=$(main_steps)
    case "$steps" in
      "0 2 4 "*) ;;
      *) fail "main steps traced: '$steps', expected them to start with '0 2 4'" ;;
    esac
    # The stage comes after the title has started.
    title_line=$(grep -n "mode 2$" "$work/err" | sed -n 1p | cut -d: -f1 || true)
    step_line=$(grep -n "stage main step" "$work/err" | sed -n 1p | cut -d: -f1 || true)
    [ "$step_line" -gt "$title_line" ] || fail "the stage started before the title"
    # A frame of each step, at least three frames from any change.
    pick=$(python3 - "$work/err" "$work" <<'PY'
import os, re, sys
changes = [(int(f), int(s)) for f, s in
           re.findall(r"^quorvale: frame (\d+) stage main step (-?\d+)$", open(sys.argv[1]).read(), re.M)]
def step_at(frame):
    if any(abs(frame - f) < 3 for f, _ in changes):
        return None
    step = None
    for f, s in changes:
        if f <= frame:
            step = s
    return step
found = {}
for frame in range(0, 1000):
    if not os.path.exists("%s/f%d.png" % (sys.argv[2], frame)):
        continue
    s = step_at(frame)
    if s in (2, 4) and s not in found:
        found[s] = frame
print(found.get(2, ""), found.get(4, ""))
PY
)
    read -r loading playing <<<"$pick"
    [ -n "$loading" ] && [ -n "$playing" ] || fail "no dumped frame of both main steps 2 and 4 ($pick)"
    cmp -s "$work/f$loading.png" "$work/f$playing.png" &&
      fail "frame $playing, while the stage plays, is the same as frame $loading of its loading screen"
    ;;
  party-plays-on)
    # The party of one ("n00" of the test data) stands on the stage: nothing
    # downs it, so play (game state 1) goes on to the frame limit, in a
    # later mission and in the first one alike, with no outcome and no
    # restart. The lead's position is traced from frame 240 on, its tenth
    # trace at frame 780, so the run ends just after it.
    decide_taps 790
    for mission in 52 0; do
      run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-stage --stage "$mission" --frames 790 "${keys[@]}"
      expect_rc 0
      states=$(game_states)
      [ "$states" = "0 1 " ] || fail "mission $mission: game states traced: '$states', expected '0 1'"
      steps=$(main_steps)
      [ "$steps" = "0 2 4 " ] || fail "mission $mission: main steps traced: '$steps', expected '0 2 4'"
      grep -q "stage outcome" "$work/err" && fail "mission $mission: the stage ended"
      # The trace gives the lead's position every 60 frames of play.
      frames=$(sed -n 's/^quorvale: frame \([0-9]*\) lead at -\{0,1\}[0-9.]* -\{0,1\}[0-9.]* -\{0,1\}[0-9.]*$/\1/p' "$work/err")
      [ "$(echo "$frames" | wc -w)" -ge 10 ] || fail "mission $mission: the lead's position was traced $(echo "$frames" | wc -w) times"
      for f in $frames; do [ $((f % 60)) -eq 0 ] || fail "mission $mission: the lead traced at frame $f"; done
    done
    ;;
  lead-moves)
    # The key bound to the left stick's up (W) held after the intro: the
    # pad brain walks the lead away from where it stood, which it kept
    # until then. The key goes down at frame 318, the first frame over 60
    # into play (which begins at 257), so that the position traced at 300
    # is one of play before the key; the lead's walk is far over 50 units
    # by the trace at 420, 60 frames after the key went up.
    decide_taps 182
    run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-stage --stage 0 --frames 430 "${keys[@]}" \
      --inject-key 318:W:down --inject-key 360:W:up
    expect_rc 0
    play=$(sed -n 's/^quorvale: frame \([0-9]*\) stage state 1$/\1/p' "$work/err" | sed -n 1p)
    [ -n "$play" ] && [ "$play" -lt 258 ] || fail "play did not start well before the key went down (at '$play')"
    python3 - "$work/err" <<'PY' || fail "the lead did not walk while the key was held"
import math, re, sys
at = {int(f): tuple(map(float, p)) for f, *p in
      re.findall(r"^quorvale: frame (\d+) lead at (-?[\d.]+) (-?[\d.]+) (-?[\d.]+)$", open(sys.argv[1]).read(), re.M)}
before = [at[f] for f in sorted(at) if 258 <= f <= 318]
after = [at[f] for f in sorted(at) if f >= 420]
if not before or not after:
    sys.exit("no traced position before the key or after it: %s" % sorted(at))
moved = math.dist(before[-1], after[0])
print("lead moved %.1f" % moved)
sys.exit(0 if moved > 50 else "the lead moved %.1f" % moved)
PY
    ;;
  barrier)
    # The test stage's barrier stands across the field at (300, 0, 0),
    # behind the Start event (support/test_data_folder.h): it appears when
    # play begins, and the lead walked into it with the key bound to the
    # left stick's down (S) stops at its wall (z = -30 less the lead's
    # radius) and stays there while the key is held. The key goes down at
    # frame 318, 60 frames into play as in lead-moves; the lead is at the
    # wall by the trace at 360, and the traces at 360, 420 and 480 show it
    # held there.
    decide_taps 182
    run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-stage --stage 0 --frames 500 "${keys[@]}" \
      --inject-key 318:S:down --inject-key 490:S:up
    expect_rc 0
    appears=$(sed -n 's/^quorvale: frame \([0-9]*\) field object barrier appears at (300.0, 0.0, 0.0)$/\1/p' "$work/err")
    [ "$(echo "$appears" | wc -w)" -eq 1 ] || fail "the barrier appeared at frames '$(echo $appears)', expected once"
    play=$(sed -n 's/^quorvale: frame \([0-9]*\) stage state 1$/\1/p' "$work/err" | sed -n 1p)
    [ -n "$play" ] && [ "$appears" -le "$play" ] || fail "the barrier appeared at frame $appears, play began at '$play'"
    grep -q "field object barrier \(breaks\|opens\)" "$work/err" && fail "the barrier went away"
    python3 - "$work/err" <<'PY' || fail "the lead did not stop at the barrier's wall"
import re, sys
at = {int(f): tuple(map(float, p)) for f, *p in
      re.findall(r"^quorvale: frame (\d+) lead at (-?[\d.]+) (-?[\d.]+) (-?[\d.]+)$", open(sys.argv[1]).read(), re.M)}
before = [at[f] for f in sorted(at) if 258 <= f <= 318]
held = [at[f] for f in sorted(at) if 360 <= f <= 490]
if not before or not held:
    sys.exit("no traced position before the key or while it was held: %s" % sorted(at))
if abs(before[-1][2] + 400.0) > 1.0:
    sys.exit("the lead stood at %s before the key" % (before[-1],))
for x, y, z in held:
    # Walked toward +z from -400, held before the wall at z = -30.
    if not (-300.0 < z < -30.0) or abs(x - 300.0) > 1.0:
        sys.exit("the lead at %.1f %.1f %.1f while walking into the barrier" % (x, y, z))
if max(p[2] for p in held) - min(p[2] for p in held) > 1.0:
    sys.exit("the lead kept moving at the wall: %s" % held)
print("lead stopped at z %.1f" % held[-1][2])
PY
    ;;
  start-point)
    # The test stage's Start event stands at (300, 0, -400): the lead starts
    # there, and stands there while no key moves it.
    tapped_run
    expect_rc 0
    python3 - "$work/err" <<'PY' || fail "the lead did not start at the Start event"
import re, sys
at = re.findall(r"^quorvale: frame (\d+) lead at (-?[\d.]+) (-?[\d.]+) (-?[\d.]+)$", open(sys.argv[1]).read(), re.M)
if not at:
    sys.exit("no traced position")
for f, x, y, z in at:
    if abs(float(x) - 300.0) > 1.0 or abs(float(z) + 400.0) > 1.0:
        sys.exit("frame %s: the lead at %s %s %s" % (f, x, y, z))
print("lead at the Start event in %d traces" % len(at))
PY
    ;;
  ground)
    # The intro waits on its effect; then the field of the test stage: after
    # the intro (game state 0) the scene
    # fades in on the green ground square, which fills the lower half of
    # the view; the top quarter, above the horizon, shows none of it
    # (the g frames dumped from ten frames into play).
    tapped_run
    expect_rc 0
    play=$(sed -n 's/^quorvale: frame \([0-9]*\) stage state 1$/\1/p' "$work/err" | sed -n 1p)
    [ -n "$play" ] || fail "the intro never ended"
    # The intro plays its effect (72, a second long in the test data) and
    # waits for it to end: from step 5 to step 10 about 60 frames.
    waits=$(sed -n 's/^quorvale: frame \([0-9]*\) stage intro step \(5\|10\)$/\1/p' "$work/err" | sed -n 1,2p | tr '\n' ' ')
    read -r from to <<<"$waits"
    [ -n "${to:-}" ] || fail "the intro's steps 5 and 10 were not traced: '$waits'"
    [ $((to - from)) -ge 55 ] && [ $((to - from)) -le 66 ] ||
      fail "the intro waited $((to - from)) frames on its effect, expected about 60"
    shown=""
    for f in $(seq $((play + 10)) $((play + 60))); do
      [ -f "$work/g$f.png" ] || continue
      read -r _ top _ bottom _ half <<<"$(python3 "$here/png_probe.py" --green "$work/g$f.png")"
      if [ "$bottom" -ge $((half / 2)) ] && [ "$top" -eq 0 ]; then shown=$f; break; fi
    done
    [ -n "$shown" ] || fail "no frame from $((play + 10)) to $((play + 60)) shows the green ground below and none at the top"
    ;;
  intro-effect)
    # The intro plays effect 72 from its step 5 to its step 10: in the test
    # data large quads of a plain magenta texture above the Start event,
    # where the lead stands. A frame dumped between the two steps shows a
    # block of magenta (dimmed alike in red and blue by the scene's fade-in)
    # in the view's middle; none is left once the effect is over (frames
    # x198 to x316, every 4th).
    tapped_run
    expect_rc 0
    python3 - "$work" "$here" <<'PY' || fail "no frame of the intro shows its effect"
import functools, os, re, sys
# The probe's readers, without its command line.
probe = open(os.path.join(sys.argv[2], "png_probe.py")).read()
exec(probe[:probe.index("\nif len(sys.argv)")])

err = open(os.path.join(sys.argv[1], "err")).read()
steps = dict((int(s), int(f)) for f, s in re.findall(r"^quorvale: frame (\d+) stage intro step (5|10)$", err, re.M))
if 5 not in steps or 10 not in steps:
    sys.exit("the intro's steps 5 and 10 were not traced")

@functools.lru_cache(maxsize=None)  # each frame is scanned once
def magenta(frame):
    """Magenta pixels outside the mini map's window, and whether their box
    lies about the view's middle."""
    width, height, bpp, rows = read_image("%s/x%d.png" % (sys.argv[1], frame))
    xs, ys = [], []
    for y in range(height):
        row = rows[y]
        for x in range(width):
            r, g, b = row[x * bpp], row[x * bpp + 1], row[x * bpp + 2]
            if r >= g + 40 and b >= g + 40 and abs(r - b) <= 12 and not in_mini_map(x, y, width, height):
                xs.append(x)
                ys.append(y)
    if not xs:
        return 0, False
    middle = min(xs) < width // 2 < max(xs) and min(ys) < height * 3 // 4 and max(ys) > height // 4
    return len(xs), middle

dumped = [f for f in range(0, 1000) if os.path.exists("%s/x%d.png" % (sys.argv[1], f))]
during = [f for f in dumped if steps[5] + 2 <= f <= steps[10] - 2]
after = [f for f in dumped if steps[10] + 4 <= f <= steps[10] + 60]
if not during or not after:
    sys.exit("no frames dumped during the intro's effect or after it: %s" % steps)
shown = [f for f in during if magenta(f)[1] and magenta(f)[0] >= 1000]
if not shown:
    sys.exit("during the effect: %s" % [(f, magenta(f)) for f in during])
left = [f for f in after if magenta(f)[0] > 0]
if left:
    sys.exit("magenta after the effect ended: %s" % [(f, magenta(f)) for f in left])
print("frames %s of %d..%d show the effect" % (shown, steps[5], steps[10]))
PY
    ;;
  display)
    # The in-stage display over the test package: the gauge panel's base
    # plate at the bottom left (layout 0..512 x 448..544) and the life bar
    # full (from x 132 over 256), in play (display state 0) and during the
    # intro's camera flight (state 9, before the goal message), where the
    # scene's fade-in still dims the frame as a whole. The trace gives each
    # change of the display state. One decide tap, at frame 158, ends the
    # loading screen; no other comes, since one would cut the camera flight
    # short: it runs its course, from frame 180 to 300, and play follows.
    # The fade-in brightens the frame all along the flight, so the frames
    # dumped of it are those of its last 40 frames, every 8th, where the
    # check looks for the brightest; one frame is dumped in play, at 310.
    keys=(--inject-key 158:K:down --inject-key 161:K:up)
    dumps=()
    for f in $(seq 256 8 296) 310; do dumps+=(--dump-frame "$f" "$work/d$f.png"); done
    run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-stage --stage 0 --frames 315 "${keys[@]}" "${dumps[@]}"
    expect_rc 0
    loaded=$(sed -n 's/^quorvale: frame \([0-9]*\) stage main step 4$/\1/p' "$work/err" | sed -n 1p)
    play=$(sed -n 's/^quorvale: frame \([0-9]*\) display state 9 -> 0$/\1/p' "$work/err" | sed -n 1p)
    [ -n "$loaded" ] && [ -n "$play" ] || fail "no start of play or of the display's play state traced"
    [ "$play" -gt "$loaded" ] || fail "the display played (frame $play) before the stage (frame $loaded)"
    python3 - "$work" "$loaded" "$play" "$here/png_probe.py" <<'PY' || fail "the gauge panel is not shown"
import os, subprocess, sys
work, loaded, play, probe = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
PLATE, LIFE = (40, 60, 200), (230, 40, 40)
# Plate points clear of the portraits, the window and the bars; life bar
# points on its middle row (y 528); a plate point past the bar's end.
POINTS = [(300, 455), (450, 470), (500, 540), (200, 540), (150, 528), (270, 528), (385, 528), (402, 528)]
KINDS = [PLATE] * 4 + [LIFE] * 3 + [PLATE]
def colours(frame):
    args = [str(v) for p in POINTS for v in p]
    out = subprocess.run([sys.executable, probe, "--layout", "%s/d%d.png" % (work, frame)] + args,
                         capture_output=True, text=True, check=True).stdout.split()
    return [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in out]
def shows(frame):
    got = colours(frame)
    k = got[0][2] / 200.0  # the fade's factor, from the plate's blue
    ok = k > 0.2 and all(abs(g - k * w) <= 6 for c, want in zip(got, KINDS) for g, w in zip(c, want))
    return ok, k, got
dumped = [f for f in range(0, 1000) if os.path.exists("%s/d%d.png" % (work, f))]
played = [f for f in dumped if f >= play + 4]
if not played or not shows(played[-1])[0]:
    sys.exit("in play: %s" % (shows(played[-1]) if played else "no frame"))
intro = [f for f in dumped if loaded + 3 <= f <= play - 3]
best = max((shows(f) + (f,) for f in intro), key=lambda r: r[1], default=None)
if best is None or not best[0]:
    sys.exit("during the intro: %s of %s" % (best, [(f, round(shows(f)[1], 2)) for f in intro]))
print("in play frame %d; intro frame %d at fade %.2f" % (played[-1], best[3], best[1]))
PY
    ;;
  pause)
    # The pause key (tab) in play opens the pause menu (display state 1):
    # a frame dumped then shows the eight item rows of the test strip, each
    # its own colour, the first (the cursor's) white-tinted and the others
    # at 0.6, with the help window; the cancel key (L) resumes play (display state 7, then 0).
    # The pause key goes down at frame 255, the first that opens the menu
    # (at 257, as play begins). The scene's fade-in goes on while the menu
    # is open and dims it until frame 360: the frames dumped come after
    # that, and the cancel key right after them.
    decide_taps 182
    keys+=(--inject-key 255:Tab:down --inject-key 258:Tab:up --inject-key 376:L:down --inject-key 379:L:up)
    dumps=()
    for f in 362 368 374; do dumps+=(--dump-frame "$f" "$work/p$f.png"); done
    run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-stage --stage 0 --frames 390 "${keys[@]}" "${dumps[@]}"
    expect_rc 0
    python3 - "$work" "$here/png_probe.py" <<'PY' || fail "the pause menu did not open, show or resume"
import os, re, subprocess, sys
work, probe = sys.argv[1], sys.argv[2]
changes = [tuple(int(v) for v in m.groups()) for m in
           re.finditer(r"^quorvale: frame (\d+) display state (\d+) -> (\d+)$", open(work + "/err").read(), re.M)]
opened = next((i for i, c in enumerate(changes) if c[2] == 1), None)
if opened is None:
    sys.exit("the pause menu never opened: %s" % changes)
rest = changes[opened + 1:opened + 3]
if len(rest) < 2 or (rest[0][1], rest[0][2]) != (1, 7) or (rest[1][1], rest[1][2]) != (7, 0):
    sys.exit("after the pause opened at frame %d: %s" % (changes[opened][0], rest))
start, end = changes[opened][0], rest[0][0]
ROWS = [(200, 40, 40), (40, 200, 40), (40, 40, 200), (200, 200, 40),
        (200, 40, 200), (40, 200, 200), (120, 80, 200), (200, 120, 80)]
# Rows 3 and 4 lie under the help window, which the test's common package
# draws as a plain quad at the centre.
HELP = (0, 0, 160)
ITEMS = [i for i in range(8) if i not in (3, 4)]
POINTS = [(x, 62 + 60 * i) for i in ITEMS for x in (330, 580)] + [(330, 242)]
WANT = [tuple(v * (1.0 if i == 0 else 0.6) for v in ROWS[i]) for i in ITEMS for _ in (0, 1)] + [HELP]
def shows(frame):
    args = [str(v) for p in POINTS for v in p]
    out = subprocess.run([sys.executable, probe, "--layout", "%s/p%d.png" % (work, frame)] + args,
                         capture_output=True, text=True, check=True).stdout.split()
    got = [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in out]
    return all(abs(g - w) <= 8 for c, t in zip(got, WANT) for g, w in zip(c, t)), got
frames = [f for f in range(start + 3, end - 1) if os.path.exists("%s/p%d.png" % (work, f))]
if not frames:
    sys.exit("no frame dumped while the pause menu was open (%d..%d)" % (start, end))
results = [(f,) + shows(f) for f in frames]
if not any(ok for _, ok, _ in results):
    sys.exit("no frame shows the items: %s" % results[:2])
print("paused at %d, resumed at %d; items shown in %d of %d frames" %
      (start, end, sum(ok for _, ok, _ in results), len(results)))
PY
    ;;
  goal-message)
    # The goal message at the end of the intro: the message box (the test
    # package's message texture, a plain colour) covers the layout's
    # (225, 266) - (737, 330) from the frame before play begins, for 120
    # time units (240 frames), and not while the intro's camera still flies
    # (frames g200, g220, g240 of the intro, g267 to g447 every 20th, then
    # g517 and g537).
    tapped_run
    expect_rc 0
    python3 - "$work" "$here/png_probe.py" <<'PY' || fail "the goal message did not show at the end of the intro"
import os, re, subprocess, sys
work, probe = sys.argv[1], sys.argv[2]
err = open(work + "/err").read()
play = re.search(r"^quorvale: frame (\d+) stage state 1$", err, re.M)
shown = re.search(r"^quorvale: frame (\d+) display state 9 -> 0$", err, re.M)
if not play or not shown:
    sys.exit("play or the display's play state never began")
play, shown = int(play.group(1)), int(shown.group(1))
BOX = (140, 110, 128)
# Box points clear of the centred text, then a point of the gauge panel's
# plate (40, 60, 200), whose blue gives the scene fade's factor.
POINTS = [(240, 272), (720, 324), (300, 298), (660, 298), (300, 455)]
def boxed(frame):
    args = [str(v) for p in POINTS for v in p]
    out = subprocess.run([sys.executable, probe, "--layout", "%s/g%d.png" % (work, frame)] + args,
                         capture_output=True, text=True, check=True).stdout.split()
    got = [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in out]
    k = got[-1][2] / 200.0
    return k > 0.2 and all(abs(g - k * w) <= 8 for c in got[:-1] for g, w in zip(c, BOX)), got
dumped = [f for f in [200, 220, 240] + list(range(267, 448, 20)) + [517, 537]
          if os.path.exists("%s/g%d.png" % (work, f))]
during = [f for f in dumped if play + 5 <= f <= play + 200]
intro = [f for f in dumped if shown + 3 <= f <= play - 10]
after = [f for f in dumped if f >= play + 260]
if not during or not after:
    sys.exit("play began at frame %d: too late for the dumps" % play)
for f in during:
    ok, got = boxed(f)
    if not ok:
        sys.exit("frame %d (play from %d) lacks the message box: %s" % (f, play, got))
for f in intro + after[:2]:
    ok, got = boxed(f)
    if ok:
        sys.exit("frame %d (play from %d) shows the message box" % (f, play))
print("play from frame %d; the box in frames %s, not in %s" % (play, during, intro + after[:2]))
PY
    ;;
  mini-map)
    # The mini map in play, at the top right: the lead stands at the Start
    # event (300, 0, -400), which the test field's map record puts at
    # texel (166.4, 76.8) of its picture, drawn at half size about the
    # window's centre (886.5, 74.5): the picture's top-right quadrant
    # (green) right of and above the centre, its top-left one (red) to the
    # left, each only inside the mask's circle (radius 66.5); the window's
    # backdrop in its corners; the lead's arrow (white tip, orange tail)
    # at the centre, narrower than the space between two probes 10 to its
    # sides (frames m370 to m520, every 50th, once the scene's fade-in is
    # over, some 100 frames into play).
    tapped_run
    expect_rc 0
    python3 - "$work" "$here/png_probe.py" <<'PY' || fail "the mini map is not shown"
import os, re, subprocess, sys
work, probe = sys.argv[1], sys.argv[2]
play = re.search(r"^quorvale: frame (\d+) stage state 1$", open(work + "/err").read(), re.M)
if not play:
    sys.exit("play never began")
play = int(play.group(1))
GREEN, RED, BACKDROP = (40, 220, 40), (220, 40, 40), (70, 70, 90)
TIP, TAIL = (250, 250, 250), (250, 120, 0)
POINTS = [(910, 55, [GREEN]), (930, 40, [GREEN]), (850, 60, [RED]),
          (815, 4, [BACKDROP]), (956, 4, [BACKDROP]), (815, 145, [BACKDROP]), (956, 145, [BACKDROP]),
          (935, 20, [BACKDROP]),  # inside the picture, outside the circle
          (876, 74, [GREEN]), (897, 74, [GREEN]),
          (886, 74, [TIP, TAIL]), (886, 71, [TIP, TAIL]), (886, 78, [TIP, TAIL])]
def near(c, want):
    return all(abs(g - w) <= 10 for g, w in zip(c, want))
def check(frame):
    args = [str(v) for x, y, _ in POINTS for v in (x, y)]
    out = subprocess.run([sys.executable, probe, "--layout", "%s/m%d.png" % (work, frame)] + args,
                         capture_output=True, text=True, check=True).stdout.split()
    got = [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in out]
    bad = [(p[:2], g) for p, g in zip(POINTS, got) if not any(near(g, w) for w in p[2])]
    column = got[-3:]
    if not any(near(g, TIP) for g in column) or not any(near(g, TAIL) for g in column):
        bad.append(("the arrow's tip and tail at the centre", column))
    return bad
frames = [f for f in range(370, 521, 50) if f >= play + 60 and os.path.exists("%s/m%d.png" % (work, f))]
if not frames:
    sys.exit("play began at frame %d: too late for the dumps" % play)
for f in frames:
    bad = check(f)
    if bad:
        sys.exit("frame %d (play from %d): %s" % (f, play, bad))
print("the mini map in frames %s" % frames)
PY
    ;;
  enemy-appears)
    # The test stage's two groups each put an "en01" ahead of the Start
    # event, one to each side, once play begins: the trace names their
    # spawns (slot and id hash) a few frames into play, and a frame after
    # the first shows an enemy's life gauge:
    # a full red bar over the grey frame (frames e325 to e365, every 20th;
    # the gauge shows from frame 321, 54 frames after the spawn).
    tapped_run
    expect_rc 0
    python3 - "$work" "$here" <<'PY' || fail "en01 was not spawned in view with its gauge"
import os, re, sys
# The probe's readers, without its command line.
probe = open(os.path.join(sys.argv[2], "png_probe.py")).read()
exec(probe[:probe.index("\nif len(sys.argv)")])

def name_hash(name):
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    h = len(name)
    for b in name.encode():
        h = (h >> 8) ^ table[(b ^ h) & 0xFF]
    return h

err = open(os.path.join(sys.argv[1], "err")).read()
play = re.search(r"^quorvale: frame (\d+) stage state 1$", err, re.M)
if not play:
    sys.exit("play never began")
play = int(play.group(1))
spawns = re.findall(r"^quorvale: frame (\d+) enemy spawned slot (\d+) id ([0-9a-f]{8})$", err, re.M)
want = "%08x" % name_hash("en01")
en01 = [int(f) for f, _, i in spawns if i == want]
if len(en01) != 2 or len({slot for _, slot, _ in spawns}) != 2:
    sys.exit("spawns traced: %s, expected two of en01 (%s) in two slots" % (spawns, want))
spawned = en01[0]
if not play <= spawned <= en01[1] <= play + 60:
    sys.exit("en01 spawned at frames %s, play began at %d" % (en01, play))
print("en01 spawned at frame %d, %d frames into play" % (spawned, spawned - play))

def red(p):
    return p[0] > 200 and p[1] < 50 and p[2] < 50

def grey(p):
    return 50 <= p[0] <= 110 and abs(p[0] - p[1]) < 12 and abs(p[0] - p[2]) < 12

def gauge(path):
    width, height, bpp, rows = read_png(path)
    for y in range(2, height):
        row = rows[y]
        run = 0
        for x in range(width + 1):
            if x < width and red(row[x * bpp:x * bpp + 3]):
                run += 1
                continue
            if 40 <= run <= 60:
                mid = (x - run // 2) * bpp
                if grey(rows[y - 1][mid:mid + 3]) or grey(rows[y - 2][mid:mid + 3]):
                    return x - run, y, run
            run = 0
    return None

# The first three dumps from ten frames after the spawn (decoding is slow).
frames = [f for f in range(325, 366, 20) if f >= spawned + 10][:3]
shown = None
for f in frames:
    found = gauge(os.path.join(sys.argv[1], "e%d.png" % f))
    if found:
        shown = (f, found)
        break
if not shown:
    sys.exit("none of frames %s shows a red bar of 40 to 60 pixels under a grey one" % frames)
print("gauge at frame %d: x %d y %d width %d" % (shown[0], *shown[1]))
PY
    ;;
  clears)
    # The attack key (I, the pad's button A) tapped once in play, at frame
    # 266, a frame after the first from which the blow lands on both "en01"
    # (which appear at 267 and 268): the lead's blow lands on the two ahead
    # of it and defeats them; every group being down meets the stage's
    # goal, its barrier opens
    # and play hands over to the stage end (state 10), whose clear pose is
    # the event "demo_clear_single" (state 4) with its camera wait and its
    # wait of 25 time units (50 frames); the result (state 7) follows, and
    # the stage ends cleared once decide has gone through the result
    # screen's prompts. No decide tap falls into the pose, which it would
    # cut short: after the two that end the loading screen and the intro's
    # flight, they come every 10 frames from 512, the frame after the
    # result begins (511); the run ends with the stage, near frame 700.
    decide_taps 182
    keys+=(--inject-key 266:I:down --inject-key 269:I:up)
    for f in $(seq 512 10 700); do keys+=(--inject-key "$f:K:down" --inject-key "$((f + 3)):K:up"); done
    run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-stage --stage 0 --frames 720 "${keys[@]}"
    expect_rc 0
    expect_err "quorvale: stage outcome 1"
    python3 - "$work/err" <<'PY' || fail "the stage was not cleared by defeating en01"
import re, sys
err = open(sys.argv[1]).read()

def name_hash(name):
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    h = len(name)
    for b in name.encode():
        h = (h >> 8) ^ table[(b ^ h) & 0xFF]
    return h

en01 = "%08x" % name_hash("en01")
lines = re.findall(r"^quorvale: frame (\d+) (.*)$", err, re.M)

def first(pattern, after=-1):
    for f, text in lines:
        if int(f) > after and re.fullmatch(pattern, text):
            return int(f)
    sys.exit("no '%s' traced after frame %d" % (pattern, after))

play = first(r"stage state 1")
if play >= 266:
    sys.exit("play began at frame %d, not before the attack key" % play)
spawned = first(r"enemy spawned slot \d+ id " + en01, play - 1)
hit = first(r"damage number [1-9]\d*", 263)
defeated = first(r"enemy defeated " + en01, 263)
if not spawned < hit <= defeated:
    sys.exit("en01 spawned at %d, hit at %d, defeated at %d" % (spawned, hit, defeated))
opened = first(r"field object barrier opens at \(300\.0, 0\.0, 0\.0\)", defeated - 1)
stage_end = first(r"stage state 10", defeated - 1)
defeats = [int(f) for f, text in lines if text == "enemy defeated " + en01]
if len(defeats) != 2 or defeats[-1] > stage_end:
    sys.exit("en01 defeated at %s, the stage ended at %d" % (defeats, stage_end))
pose = first(r"stage state 4", stage_end)
chosen = first(r"sequence demo_clear_single", pose - 1)
camera_wait = first(r"sequence wait 2 0", chosen - 1)
timed_wait = first(r"sequence wait 0 25", camera_wait)
result = first(r"stage state 7", timed_wait)
states = [int(s) for f, s in re.findall(r"^quorvale: frame (\d+) stage state (\d+)$", err, re.M)]
if states[:5] != [0, 1, 10, 4, 7]:
    sys.exit("game states traced: %s" % states)
if "sequence skip" in err:
    sys.exit("the clear pose was skipped")
# The wait of 25 units lasts 50 frames at 0.5 a frame; the list then ends
# and the event hands over to the result a few frames later.
if not 50 <= result - timed_wait <= 60:
    sys.exit("the timed wait at frame %d, the result at %d" % (timed_wait, result))
print("play %d, en01 hit %d, defeated %d, barrier open %d, stage end %d, pose %d (waits %d, %d), result %d"
      % (play, hit, defeated, opened, stage_end, pose, camera_wait, timed_wait, result))
PY
    ;;
  drops)
    # One blow of the lead (the attack key at 266, the first frame but one
    # from which it reaches both enemies) defeats the two "en01" ahead: the
    # first's spawn record drops a medal, the second's a key, and each
    # defeat also scatters a medal by the enemy's medal bounds. The stage's
    # goal is met, and while the stage end waits the player walks (W and D,
    # the left stick up and right, frames 300 to 306) onto the key, which
    # must be touched; the medals fly into the lead once it is near. The
    # frames dumped every 8th from 256 show in the scene (the rectangle
    # clear of the display's panels and mini map, 110, 0, 400 x 275 of the
    # 640 x 360 frame) no medal or key before the blow, then both in their
    # item models' colours (kTestItemModels: the key shows its model
    # "ITEM_KEY_A", e040e0, over "ITEM_KEY"), each gone once the trace
    # counts it taken; the trace's counts end at three medals and one key.
    decide_taps 182
    keys+=(--inject-key 266:I:down --inject-key 269:I:up)
    keys+=(--inject-key 300:W:down --inject-key 300:D:down --inject-key 306:W:up --inject-key 306:D:up)
    dumps=()
    for f in $(seq 256 8 408); do dumps+=(--dump-frame "$f" "$work/d$f.png"); done
    run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-stage --stage 0 --frames 420 \
      "${keys[@]}" "${dumps[@]}"
    expect_rc 0
    [ "$(grep -c "enemy defeated" "$work/err")" -eq 2 ] || fail "the blow did not defeat both enemies"
    for f in $(seq 256 8 408); do
      read -r _ medal _ _ _ _ key _ _ _ < <(python3 "$here/png_probe.py" --tint "$work/d$f.png" 110 0 400 275 \
        e0c020 e040e0)
      echo "$f $medal $key"
    done >"$work/tints"
    python3 - "$work/err" "$work/tints" <<'PY' || fail "the drops did not show, or were not taken"
import re, sys
err = open(sys.argv[1]).read()
tints = [tuple(map(int, line.split())) for line in open(sys.argv[2])]
blow = int(re.search(r"^quorvale: frame (\d+) damage number", err, re.M).group(1))
takes = [(int(f), int(m), int(r), int(k)) for f, m, r, k in
         re.findall(r"^quorvale: frame (\d+) items taken (\d+) (\d+) (\d+)$", err, re.M)]
if not takes or takes[-1][1:] != (3, 0, 1):
    sys.exit("items taken: %s, expected to end at 3 medals and 1 key" % takes)
key_taken = min(f for f, m, r, k in takes if k == 1)
medals_taken = min(f for f, m, r, k in takes if m == 3)
if key_taken <= 300:
    sys.exit("the key was taken at frame %d, before the walk" % key_taken)
before = [(f, m, k) for f, m, k in tints if f <= blow]
if not before or any(m or k for f, m, k in before):
    sys.exit("a medal or key showed before the blow at %d: %s" % (blow, before))
# Both in sight together (a 40-unit square some 200 units away covers
# hundreds of pixels), then none of either once taken.
both = [f for f, m, k in tints if blow < f < key_taken and m >= 200 and k >= 200]
if not both:
    sys.exit("no frame between the blow and the key's take shows both: %s" % tints)
medal_later = [f for f, m, k in tints if key_taken < f < medals_taken and m >= 200]
if not medal_later:
    sys.exit("no medal shows after the key's take at %d: %s" % (key_taken, tints))
key_after = [(f, k) for f, m, k in tints if f > key_taken + 2 and k]
medal_after = [(f, m) for f, m, k in tints if f > medals_taken + 2 and m]
if key_after or medal_after:
    sys.exit("still shown after their takes: key %s, medals %s" % (key_after, medal_after))
print("blow %d, both shown from %d, key taken %d, medals shown to %d and all taken %d"
      % (blow, both[0], key_taken, medal_later[-1], medals_taken))
PY
    ;;
  result-digits)
    # The result screen's statistics rows are drawn as digits of the
    # folder's font. The stage is cleared twice by keys: the attack (I) at
    # 353, as in the whole stage's play, and at 380, whose hit does other
    # damage (the traced damage numbers differ), so the score the result's
    # first row shows differs. Frame 690 shows both results with their
    # numbers settled (the result opens at 599 and 626). Over the first
    # row (layout x 100..156, y 112..129: the text at node "font_00"), the
    # two frames differ, and along its middle line each frame's bright
    # ink comes in separate runs (three or more), which a solid bar does
    # not.
    for attack in 353 380; do
      decide_taps 182
      run "$bin" --headless --skip-logo --fixed-step --trace-stage --stage 0 --frames 700 "${keys[@]}" \
        --inject-key $attack:I:down --inject-key $((attack + 3)):I:up --dump-frame 690 "r$attack.png"
      expect_rc 0
      sed -n 's/^quorvale: frame [0-9]* damage number \([0-9]*\)$/\1/p' "$work/err" >"damage$attack.txt"
      grep -q "display state 4 -> 5" "$work/err" || fail "no result screen after the attack at $attack"
    done
    [ -s damage353.txt ] && [ -s damage380.txt ] || fail "a play dealt no damage"
    cmp -s damage353.txt damage380.txt && fail "both plays dealt the same damage: $(cat damage353.txt)"
    python3 - "$here" r353.png r380.png <<'PY' || fail "the result's first row does not show its number as digits"
import sys
here, first, second = sys.argv[1:4]
probe = open(here + "/png_probe.py").read()
exec(probe[:probe.index("\nif len(sys.argv)")])
def row(path):
    width, height, bpp, rows = read_image(path)
    x0, x1 = int(100 * width / 960), int(156 * width / 960)
    y0, y1 = int(112 * height / 544), int(129 * height / 544)
    return [[tuple(rows[y][x * bpp:x * bpp + 3]) for x in range(x0, x1)] for y in range(y0, y1)]
a, b = row(first), row(second)
differ = sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if pa != pb)
if differ < 20:
    sys.exit("the rows of the two results differ in %d pixels" % differ)
for name, r in (("first", a), ("second", b)):
    middle = r[len(r) // 2]
    lit = "".join("#" if min(p) > 150 else "." for p in middle)
    runs = [s for s in lit.split(".") if s]
    if len(runs) < 3:
        sys.exit("the %s result's row has ink runs %s along its middle: %s" % (name, runs, lit))
PY
    ;;
  figures)
    # The lead and en01 are figures of boxes in their own body colours
    # (kTestLeadColours and kTestEnemyColours of support/test_data_folder.h:
    # 20c8e0 and 9030e0), en01 ahead of the lead and to its side. The scene
    # is not faded in (--skip-fades), so the colours show as they are. At
    # the start of play, while the lead stands at the Start event (the
    # trace at 300), each covers at least 2% of the frame (frame 300; en01,
    # spawned at 267, shows from about 290); their idle motions sway their
    # arms, so the lead's pixels' box changes width while it stands (frames
    # 262 to 316, every 6th), and en01's (from 292). The key bound to the
    # left stick's up (W) held from frame 318 runs the lead away from the
    # camera: its pixels' box and centre at frame 340 are not those of
    # frame 317, before the key.
    decide_taps 182
    dumps=()
    for f in $(seq 262 6 316) 300 317 340; do dumps+=(--dump-frame "$f" "$work/c$f.png"); done
    run "$bin" --headless "${small_frame[@]}" --skip-logo --skip-fades --fixed-step --trace-stage --stage 0 --frames 345 \
      "${keys[@]}" --inject-key 318:W:down --inject-key 343:W:up "${dumps[@]}"
    expect_rc 0
    expect_err "quorvale: frame 300 lead at 300.0 0.0 -400.0"
    python3 - "$work" "$here/png_probe.py" <<'PY' || fail "the lead and en01 are not shown as figures that move"
import subprocess, sys
work, probe = sys.argv[1], sys.argv[2]
LEAD, EN01 = "20c8e0", "9030e0"

def pixels(frame, colour):
    """(count, frame size, box, centre) of the colour's pixels."""
    out = subprocess.run([sys.executable, probe, "--colour", "%s/c%d.png" % (work, frame), colour, "16"],
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[1]), int(out[3]), tuple(map(int, out[5:9])), tuple(map(int, out[10:12]))

for name, colour in (("the lead", LEAD), ("en01", EN01)):
    count, size, _, _ = pixels(300, colour)
    if count * 50 < size:
        sys.exit("%s covers %d of %d pixels at the start of play" % (name, count, size))
    print("%s covers %.1f%% of frame 300" % (name, 100.0 * count / size))

def widths(colour, frames):
    return [box[2] - box[0] for _, _, box, _ in (pixels(f, colour) for f in frames)]

# en01 shows a shorter stretch of its sway, nearer its widest.
for name, colour, first, least in (("the lead", LEAD, 262, 8), ("en01", EN01, 292, 4)):
    w = widths(colour, range(first, 317, 6))
    if min(w) < 0 or max(w) - min(w) < least:
        sys.exit("%s standing, its widths: %s" % (name, w))
    print("%s standing, widths %d to %d" % (name, min(w), max(w)))

_, _, before, at_before = pixels(317, LEAD)
count, _, after, at_after = pixels(340, LEAD)
moved = max(abs(a - b) for a, b in zip(before + at_before, after + at_after))
if count == 0 or moved < 10:
    sys.exit("the lead's pixels at frame 317: box %s centre %s; at 340: box %s centre %s"
             % (before, at_before, after, at_after))
print("the lead ran: box %s -> %s, centre %s -> %s" % (before, after, at_before, at_after))
PY
    ;;
  no-such-row)
    # The run ends when the title starts (frame 94, the logos skipped).
    run "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --stage 4000 --frames 200
    expect_rc 1
    expect_err "cannot start the stage of QUEST row 4000: the scenario tables hold no such row"
    grep -q "stage main step" "$work/err" && fail "a stage ran"
    ;;
  bad-option)
    run "$bin" --headless "${small_frame[@]}" --fixed-step --stage first
    expect_rc 1
    expect_err "--stage needs a mission number of 0 or more, not 'first'"
    expect_err "usage: quorvale"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
