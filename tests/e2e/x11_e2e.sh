#!/usr/bin/env bash
# The program as a player runs it: in a real X11 window with its own
# OpenGL context, on a virtual X server (Xvfb, no window manager), through
# the logo and the title. What it presents is checked twice: in the frames
# it dumps, and on the X screen itself (xwininfo for the window's place and
# size, an xwd dump of the root window for what reached the screen), in
# each display mode the settings allow.
# usage: x11_e2e.sh CASE QUORVALE MAKE_TEST_DATA FRAME_COLOUR
set -euo pipefail

# Inside the virtual X server (x_run below): the program, and once the
# frame it waits for was dumped, the window measured and the screen dumped
# while the program is held still (SIGSTOP, then SIGCONT): its window keeps
# that frame, and the run's frame bound need leave it no time for the
# measuring; its exit code into WORK/rc.
if [ "${1:-}" = "--inside-x" ]; then
  work=$2
  wait_for=$3
  shift 3
  cd "$work" || exit 1
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && [ ! -s "$wait_for" ]; do sleep 0.1; done
  if [ -s "$wait_for" ]; then
    # The dumped frame was presented; the next ones show the same screen.
    # What could not be measured or dumped, the checks outside say; the
    # program is let go on whatever happens here.
    kill -STOP "$pid" || true
    sleep 0.5
    xwininfo -name "Omnifoldrealms Action Quorvale U" >win.txt 2>&1 || true
    xwd -root -silent >root.xwd || true
    kill -CONT "$pid" || true
  fi
  rc=0
  wait "$pid" || rc=$?
  echo "$rc" >rc
  exit 0
fi
case_name=$1
bin=$2
make_test_data=$3
frame_colour=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh" || exit 1

for tool in xvfb-run Xvfb xwininfo xwd python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL ($case_name): $tool is missing: run scripts/setup.sh, which installs the virtual X server and its tools"
    exit 1
  fi
done

# The window's title (graphics/device/display.h).
title="Omnifoldrealms Action Quorvale U"
# What the test data shows (support/test_data_folder.h, support/title_writer.h).
picture0=D04020
logo=E0B000
entry=2850C8

printf '[database]\npath=%s/data\n' "$work" >ApplicationConfig.ini
"$make_test_data" "$work/data" >/dev/null || { echo "FAIL ($case_name): make_test_data failed"; exit 1; }

# x_run SCREEN WAIT_FOR ARGS...: the program on a virtual screen of SCREEN
# (WxH) with ARGS; once the file WAIT_FOR exists (a dumped frame) the
# window is measured into win.txt and the screen dumped into root.xwd
# while the program goes on. The exit code is in $rc, stdout and stderr in
# out and err. The virtual screen has no window manager, so the window
# never gets the focus: nothing may wait for it.
x_run() {
  local screen=$1 wait_for=$2
  shift 2
  rm -f "$work"/*.png "$work/root.xwd" "$work/win.txt"
  run xvfb-run -a -s "-screen 0 ${screen}x24" bash "$here/x11_e2e.sh" --inside-x "$work" "$wait_for" \
    "$bin" "$@"
  rc=$(cat "$work/rc" 2>/dev/null || echo 99)
  if sanitizer_tracer_crashed; then
    echo "note ($case_name): the leak checker's thread stopper crashed; running once more" >&2
    rm -f "$work"/*.png "$work/root.xwd" "$work/win.txt"
    run xvfb-run -a -s "-screen 0 ${screen}x24" bash "$here/x11_e2e.sh" --inside-x "$work" "$wait_for" \
      "$bin" "$@"
    rc=$(cat "$work/rc" 2>/dev/null || echo 99)
  fi
}

# expect_modes_from "1 8 2 ": the modes the switcher started begin so.
expect_modes_from() {
  local modes
  modes=$(sed -n 's/^quorvale: frame [0-9]* mode \([0-9]*\)$/\1/p' "$work/err" | tr '\n' ' ')
  case "$modes" in
    "$1"*) ;;
    *) fail "modes started: '$modes', expected them to begin with '$1'" ;;
  esac
}

# expect_size FILE W H: a dumped frame (PNG) or screen dump is W x H.
expect_size() {
  local got
  got=$(python3 "$here/png_probe.py" --size "$1") || fail "cannot read $1"
  [ "$got" = "$2 $3" ] || fail "$1 is $got, expected $2 $3"
}

# expect_colour_at FILE FX FY RRGGBB: the colour at fractions of the frame.
expect_colour_at() {
  "$frame_colour" --at "$2" "$3" "$1" >at.txt || fail "frame_colour cannot read $1"
  grep -q " $4 " at.txt || fail "$1 at ($2, $3) is not $4: $(cat at.txt)"
}

# expect_window X Y W H: the program's window, measured on the X screen.
expect_window() {
  [ -s "$work/win.txt" ] || fail "the window was never measured (no dumped frame to wait for)"
  local x y w h
  x=$(sed -n 's/^ *Absolute upper-left X: *\(-\{0,1\}[0-9]*\)$/\1/p' win.txt)
  y=$(sed -n 's/^ *Absolute upper-left Y: *\(-\{0,1\}[0-9]*\)$/\1/p' win.txt)
  w=$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' win.txt)
  h=$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' win.txt)
  grep -q "Map State: IsViewable" win.txt || fail "the window is not viewable: $(cat win.txt)"
  [ "$x $y $w $h" = "$1 $2 $3 $4" ] || fail "the window is $w x $h at ($x, $y), expected $3 x $4 at ($1, $2)"
}

# on_screen X Y W H RRGGBB: "match N of M" for the colour in that
# rectangle of the X screen's dump.
on_screen() {
  python3 "$here/png_probe.py" --region root.xwd "$@" || fail "cannot read the screen dump"
}
# matches "match N of M" -> N
matches() { echo "$1" | awk '{print $2}'; }

case "$case_name" in
  title)
    # Window mode with the default settings: a 1280 x 720 window centred on
    # a 1920 x 1080 screen. The logo's first picture, the press-start
    # screen (whole from m2+9, the screen fades being one frame; it takes
    # the decide key from m2+54) and the menu are dumped; the menu stays up
    # for 57 frames more, while the window is measured and the screen
    # dumped; then the story's new game, first choice, starts mode 5. The
    # run ends at its frame bound: on the fixed step the title starts at
    # frame 404 and the story at 557 on any machine.
    x_run 1920x1080 menu.png --fixed-step --skip-fades --frames 575 --trace-modes \
      $(for n in 10 20 30 40 50 60 70 80; do printf -- '--dump-frame m8+%s logo_%02d.png ' $n $n; done) \
      --dump-frame m2+9 start.png \
      --inject-key m2+54:K:down --inject-key m2+57:K:up --dump-frame m2+69 menu.png \
      --inject-key m2+126:K:down --inject-key m2+128:K:up \
      --inject-key m2+132:K:down --inject-key m2+134:K:up \
      --inject-key m2+140:K:down --inject-key m2+142:K:up
    expect_rc 0
    expect_modes_from "1 8 2 5 "
    for f in logo_10.png start.png menu.png; do expect_size $f 1280 720; done
    # The logo's first picture, once it has faded in.
    "$frame_colour" logo_*.png >colours.txt || fail "frame_colour cannot read the logo's frames"
    grep -q " $picture0 " colours.txt || fail "no frame of the logo shows its first picture: $(cat colours.txt)"
    expect_colour_at start.png 0.5 0.21 $logo
    expect_colour_at menu.png 0.5 0.21 $logo
    expect_colour_at menu.png 0.5 0.63 $entry
    expect_window 320 180 1280 720
    # What was presented reached the screen: the title's colours inside
    # the window's rectangle, the root's black all around it.
    expect_size root.xwd 1920 1080
    inside_logo=$(matches "$(on_screen 320 180 1280 720 $logo)")
    inside_entry=$(matches "$(on_screen 320 180 1280 720 $entry)")
    [ "$inside_logo" -gt 1000 ] || fail "the logo's colour covers $inside_logo pixels of the window on screen"
    [ "$inside_entry" -gt 1000 ] || fail "the menu's colour covers $inside_entry pixels of the window on screen"
    for band in "0 0 1920 180" "0 900 1920 180" "0 180 320 720" "1600 180 320 720"; do
      # shellcheck disable=SC2086
      got=$(on_screen $band 000000 0)
      [ "$(echo "$got" | awk '{print $2 == $4}')" = 1 ] || fail "outside the window ($band) the screen is not the root's: $got"
    done
    ;;
  modes)
    # One run per stored display mode, each to the press-start screen:
    # "SCREEN MODE ROW  FRAME_W FRAME_H  WIN_X WIN_Y WIN_W WIN_H  TOP"
    # (TOP: the rows of the letterbox bar above the picture).
    while read -r screen mode row fw fh wx wy ww wh top; do
      [ -n "$screen" ] || continue
      home="$work/home"
      rm -rf "$home"
      "$make_test_data" "$work/data" --settings-home "$home" --display-mode "$mode" --resolution-row "$row" \
        >/dev/null || fail "make_test_data --settings-home failed"
      # The logo and the fades are the title case's: these runs go straight
      # to the title, which on the fixed step starts at frame 94 on any
      # machine, and dump the press-start screen once whole (m2+9); the run
      # ends 26 frames later.
      x_run "$screen" start.png --fixed-step --skip-logo --skip-fades --frames 129 --trace-modes \
        --dump-frame m2+9 start.png
      expect_rc 0
      expect_modes_from "1 2 "
      expect_size start.png "$fw" "$fh"
      expect_window "$wx" "$wy" "$ww" "$wh"
      # The logo lies at the same place of the picture in every mode: the
      # projection follows the picture's size.
      pic_h=$((fh - 2 * top))
      fy=$(python3 -c "print(($top + 0.21 * $pic_h) / $fh)")
      expect_colour_at start.png 0.5 "$fy" $logo
      if [ "$top" -gt 0 ]; then
        # The bars above and below the picture hold the clear colour, in
        # the frame and on the screen.
        bar=$(python3 "$here/png_probe.py" --region start.png 0 0 "$fw" "$top" 000000 0)
        [ "$(echo "$bar" | awk '{print $2 == $4}')" = 1 ] || fail "the bar above the picture is not clear: $bar"
        bar=$(python3 "$here/png_probe.py" --region start.png 0 $((fh - top)) "$fw" "$top" 000000 0)
        [ "$(echo "$bar" | awk '{print $2 == $4}')" = 1 ] || fail "the bar below the picture is not clear: $bar"
      fi
      inside=$(matches "$(on_screen "$wx" "$((wy + top))" "$ww" "$pic_h" $logo)")
      [ "$inside" -gt 500 ] || fail "mode $mode: the logo's colour covers $inside pixels of the window on screen"
    done <<'ROWS'
1920x1080 0 3  1024 576   448 252 1024 576   0
1920x1080 2 3  1920 1080  0 0 1920 1080      0
1920x1080 1 3  1920 1080  0 0 1920 1080      0
1600x1200 2 3  1600 1200  0 0 1600 1200      150
ROWS
    ;;
  *)
    echo "FAIL ($case_name): unknown case"
    exit 1
    ;;
esac
echo "PASS ($case_name)"
