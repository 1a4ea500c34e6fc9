#!/usr/bin/env bash
# The walk through the front end and the menus, end to end over the test
# data folder (make_test_data), one case per screen; each case is a few
# runs driven by keys of the default bindings (K decide, L
# cancel, the arrow keys, R and Q the next and previous tab), checked by
# the modes the switcher started, frames dumped at frames counted from a
# mode's start (mM+N) and, where sound matters, the recorded mix. The
# runs that check no sound are on the fixed step (--fixed-step), so their
# frames are the same moments on any machine; those that record the mix
# keep the paced, real-time run the sound is heard in. Only the logo case
# plays the logo: the others go straight to the title (--skip-logo), which
# takes a key from m2+240 on, once its fade-in has ended. The runs through
# the title to the menus also end each screen fade in one frame
# (--skip-fades): the title then takes a key from m2+54 on, and leaves at
# once. On the fixed step each key comes at the first frame it takes
# effect and each run ends
# soon after its last checked event; the paced runs, which do not wait for
# the screens' loads, keep wider margins.
# usage: walk_e2e.sh CASE QUORVALE MAKE_TEST_DATA FRAME_COLOUR FIND_TONE [ASSETTOOL]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$2
make_test_data=$3
frame_colour=$4
find_tone=$5
assettool=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh" || exit 1

make_data() {
  rm -rf "$work/data"
  "$make_test_data" "$work/data" "$@" >/dev/null || fail "make_test_data $* failed"
}
printf '[database]\npath=%s/data\n' "$work" > ApplicationConfig.ini

# expect_modes "1 8 2 ": the modes the switcher started, in order.
expect_modes() {
  local modes
  modes=$(sed -n 's/^quorvale: frame [0-9]* mode \([0-9]*\)$/\1/p' "$work/err" | tr '\n' ' ')
  [ "$modes" = "$1" ] || fail "modes started: '$modes', expected '$1'"
}

# shots FIRST STEP LAST MODE: --dump-frame options for frames mMODE+FIRST,
# +FIRST+STEP, .. +LAST into shot_NNN.png (NNN the frame after the start).
shots() {
  local n
  for n in $(seq "$1" "$2" "$3"); do
    printf -- '--dump-frame m%s+%s shot_%03d.png ' "$4" "$n" "$n"
  done
}

# keys KEY FIRST STEP LAST MODE: KEY down at mMODE+FIRST, +FIRST+STEP, ..
# +LAST, up again two frames after each.
keys() {
  local n
  for n in $(seq "$2" "$3" "$4"); do
    printf -- '--inject-key m%s+%s:%s:down --inject-key m%s+%s:%s:up ' "$5" "$n" "$1" "$5" $((n + 2)) "$1"
  done
}

# full RRGGBB: the frames (NNN of shot_NNN.png, in order) whose centre is
# that colour and which it fills almost whole.
full() {
  "$frame_colour" shot_*.png >colours.txt || fail "frame_colour cannot read the dumped frames"
  awk -v c="$1" '$3 == c && $5 >= 0.99 { sub(/^shot_/, "", $1); sub(/\.png$/, "", $1); print $1 + 0 }' colours.txt
}
count() { echo "$1" | grep -c . || true; }
# png_size FILE: WIDTHxHEIGHT from the PNG's header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
first() { echo "$1" | sed -n 1p; }
last() { echo "$1" | tail -n 1; }

# What the test data's logo shows (support/test_data_folder.h).
picture0=D04020  # 1024 x 512, stretched over the frame; not skippable
picture1=2060C0  # 256 x 128, repeated over the frame; skippable
movie=30A030
# The title's colours (support/title_writer.h) and its music's tone
# (support/test_data_folder.h: the first cue of the "BGM" bank).
logo=E0B000
entry=2850C8
help_bar=008080
title_music=440
# The settings screen's tab bar: its swap picture, plain and at 40 %.
tab_plain=28A0C8
tab_grey=104050
# The start press's cue "sys_gamen_seni", the eighth of the "SYSTEM" bank.
start_cue=1300
# Each picture holds a second: 60 frame periods, which late frames (each
# counting up to 3 periods; a dumped frame is late) pass in 20 frames at
# the least; at one shot in 3, at least 6 whole frames. A press every 6
# frames leaves at most 2 (3 at a shot's edge).
held=6
skipped=3

case "$case_name" in
  logo)
    # The logo plays picture 0, picture 1 and the movie, then the title
    # starts (frame 404); each picture fills the whole 16:9 frame in its
    # colour. The shots end a few frames into the movie (from m8+246 on).
    make_data
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --frames 420 --trace-modes $(shots 0 3 255 8)
    expect_rc 0
    expect_modes "1 8 2 "
    p0=$(full $picture0)
    p1=$(full $picture1)
    [ "$(count "$p0")" -ge $held ] || fail "picture 0 filled the frame in $(count "$p0") shots: $(echo $p0)"
    [ "$(count "$p1")" -ge $held ] || fail "picture 1 filled the frame in $(count "$p1") shots: $(echo $p1)"
    [ "$(last "$p0")" -lt "$(first "$p1")" ] || fail "picture 1 came before picture 0 had ended"
    m=$(full $movie)
    [ -n "$m" ] || fail "the movie was never on screen"
    [ "$(first "$m")" -gt "$(last "$p1")" ] || fail "the movie came before picture 1 had ended"

    # K pressed every 6 frames: picture 0 ignores it; picture 1 ends a
    # phase at each press, so it is whole for a press's time at most.
    rm -f shot_*.png
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --frames 420 --trace-modes $(shots 0 3 255 8) $(keys K 0 6 300 8)
    expect_rc 0
    expect_modes "1 8 2 "
    p0=$(full $picture0)
    p1=$(full $picture1)
    [ "$(count "$p0")" -ge $held ] || fail "picture 0 was skipped: whole in $(count "$p0") shots"
    [ "$(count "$p1")" -ge 1 ] || fail "picture 1 never filled the frame"
    [ "$(count "$p1")" -le $skipped ] || fail "picture 1 held through the presses: whole in $(count "$p1") shots"

    # A frame anchored on a mode that never starts fails the run; this one
    # runs past the title's start (frame 94 without the logo).
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames 110 --dump-frame m7+1 never.png
    expect_rc 1
    expect_err "mode 7 never started; nothing saved to never.png"
    ;;
  title-words)
    # The menu's entries carry their words (support/title_writer.h): over
    # each unlocked entry's picture, the frame is the word's colour where
    # the font inks the word (make_test_data --text-mask: the glyphs as the
    # folder's font draws them) and the entry's colour in the holes of the
    # letters and between them; a plain bar or a box per letter fails the
    # second, a word at another entry both. Entry i's picture spans
    # 240 x 36 layout units about (0, 60 - 44 i) from the screen's centre,
    # y up; the word's pen starts 12 units from its left, its cells 2 from
    # its top. Entries 1 and 2 (versus, tower) show "Locked" while locked.
    make_data
    run "$bin" --headless --fixed-step --skip-logo --skip-fades --frames 240 --trace-modes \
      --inject-key m2+60:K:down --inject-key m2+63:K:up --dump-frame m2+120 menu.png
    expect_rc 0
    expect_modes "1 2 "
    i=0
    for word in Story Locked Locked Options Extras Exit; do
      "$make_test_data" --text-mask "$word" "mask$i.png" || fail "make_test_data --text-mask $word failed"
      x=$((480 - 120 + 12))
      y=$((272 - (60 - 44 * i) - 18 + 2))
      back=$entry
      [ "$word" = Locked ] && back=646464
      got=$(python3 "$here/png_probe.py" --mask menu.png "mask$i.png" $x $y 1 1 FFFFFF $back)
      # shellcheck disable=SC2086
      set -- $got
      [ "$4" -gt 300 ] && [ "$8" -gt 1000 ] || fail "entry $i ($word): too few pixels to judge: $got"
      [ $(($2 * 100)) -ge $(($4 * 90)) ] || fail "entry $i ($word): the word's glyphs are not inked: $got"
      [ $(($6 * 100)) -ge $(($8 * 98)) ] || fail "entry $i ($word): ink outside the word's glyphs: $got"
      i=$((i + 1))
    done
    # Another entry's word does not fit entry 3's picture.
    got=$(python3 "$here/png_probe.py" --mask menu.png mask5.png $((480 - 120 + 12)) $((272 + 72 - 18 + 2)) 1 1 \
      FFFFFF $entry)
    # shellcheck disable=SC2086
    set -- $got
    [ $(($2 * 100)) -lt $(($4 * 90)) ] || [ $(($6 * 100)) -lt $(($8 * 98)) ] ||
      fail "entry 3 fits the word of entry 5: $got"
    ;;
  title)
    # The press-start screen shows the logo in its colour where its layout
    # puts it (centred, 160 above the middle of the 544-high screen); after
    # K the menu: the entries (the fourth, "Top_Conf", unlocked) and the
    # help bar. The title music's tone plays from 4 seconds of the
    # press-start screen on. A paced run does not wait for the title's
    # loads, so its fade-in may end later than on the fixed step (m2+247):
    # this run keeps its margins.
    make_data
    run "$bin" --headless "${small_frame[@]}" --skip-logo --frames 660 --trace-modes --audio-to mix.raw \
      --dump-frame m2+300 start.png --inject-key m2+420:K:down --inject-key m2+423:K:up \
      --dump-frame m2+520 menu.png
    expect_rc 0
    expect_modes "1 2 "
    "$frame_colour" --at 0.5 0.21 start.png >at.txt || fail "frame_colour cannot read start.png"
    grep -q " $logo " at.txt || fail "no logo on the press-start screen: $(cat at.txt)"
    "$frame_colour" --at 0.5 0.21 menu.png >at.txt || fail "frame_colour cannot read menu.png"
    grep -q " $logo " at.txt || fail "no logo over the menu: $(cat at.txt)"
    "$frame_colour" --at 0.5 0.63 menu.png >at.txt || fail "frame_colour cannot read menu.png"
    grep -q " $entry " at.txt || fail "no menu entry: $(cat at.txt)"
    "$frame_colour" --at 0.25 0.94 menu.png >at.txt || fail "frame_colour cannot read menu.png"
    grep -q " $help_bar " at.txt || fail "no help bar: $(cat at.txt)"
    "$frame_colour" --at 0.5 0.63 start.png >at.txt || fail "frame_colour cannot read start.png"
    grep -q " $entry " at.txt && fail "the menu shows on the press-start screen"
    "$find_tone" mix.raw $title_music >tone.txt || fail "no title music in the mix: $(cat tone.txt)"

    # A tap of K shorter than a frame (down and up before the same frame)
    # still leaves the press-start screen for the menu, once the title
    # takes keys (about m2+240).
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames 370 --trace-modes \
      --inject-key m2+243:K:down --inject-key m2+243:K:up --dump-frame m2+258 tapped.png
    expect_rc 0
    expect_modes "1 2 "
    "$frame_colour" --at 0.5 0.63 tapped.png >at.txt || fail "frame_colour cannot read tapped.png"
    grep -q " $entry " at.txt || fail "a tap of K did not open the menu: $(cat at.txt)"

    # Without its package the press-start screen could never be left: the
    # game stops as for a missing boot file, naming it.
    make_data --without UI/TITLE
    run "$bin" --headless "${small_frame[@]}" --skip-logo --frames 1100 --trace-modes
    expect_rc 1
    expect_modes "1 2 "
    expect_err 'the game data cannot be loaded: no file ("UI", "TITLE")'
    ;;
  continue)
    # With slot 1 written, the story entry's continue opens the save and
    # load window on the slots; K on "FILE 01" and K for "yes" load it and
    # the story mode starts (and, with no story in the test data, hands
    # back to the title). While the window is open the title lies
    # dimmed to 20 % (the help bar) under the window, whose detail frame
    # shows the slot's detail text (white glyphs). The window is whole from m2+87, the
    # story starts at frame 293 and the run ends soon after.
    make_data --with-slot 1
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 314 --trace-modes \
      $(keys K 54 1 54 2) $(keys K 72 1 72 2) $(keys K 78 1 78 2) \
      --dump-frame m2+87 window.png $(keys K 88 1 88 2) $(keys K 100 1 100 2)
    expect_rc 0
    modes=$(sed -n 's/^quorvale: frame [0-9]* mode \([0-9]*\)$/\1/p' "$work/err" | tr '\n' ' ')
    case "$modes" in
      "1 2 5 "*) ;;
      *) fail "modes started: '$modes', expected the story (5) after the title" ;;
    esac
    "$frame_colour" --at 0.25 0.94 window.png >at.txt || fail "frame_colour cannot read window.png"
    read -r _ _ _ _ dimmed _ <at.txt
    r=$((16#${dimmed:0:2})) g=$((16#${dimmed:2:2})) b=$((16#${dimmed:4:2}))
    # 008080 at 20 %: 00 1A 1A.
    [ $r -le 3 ] && [ $g -ge 22 ] && [ $g -le 30 ] && [ $b -ge 22 ] && [ $b -le 30 ] ||
      fail "the help bar under the window is $dimmed, not dimmed to 20 %"
    # The detail frame's words, white glyphs at the frame's top-left
    # (pixels 140..290 across, 135..170 down of the 640 x 360 frame), and
    # none right of them.
    read -r _ detail _ < <(python3 "$here/png_probe.py" --region window.png 140 135 150 35 FFFFFF 40)
    read -r _ beside _ < <(python3 "$here/png_probe.py" --region window.png 300 135 150 35 FFFFFF 40)
    [ "$detail" -ge 100 ] && [ "$beside" -eq 0 ] ||
      fail "no detail text in the window: $detail white pixels where it stands, $beside beside it"
    ;;
  opening-scene)
    # A new game plays the story's opening scene first (support/
    # test_data_folder.h: kTestOpeningScene): K (start), K on the story
    # entry, K on new game and K on the first choice start the story (m5).
    # The scene loads, hana's portrait fades in at the centre and the talk
    # window shows the first line, whole with its page cursor from m5+156;
    # K takes it, the second line is whole from m5+244, K ends the scene,
    # and the first visit to the hub opens the first quest's board with
    # the party page's notice (window C) by m5+330.
    make_data
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 540 --trace-modes \
      $(keys K 54 1 54 2) $(keys K 72 1 72 2) $(keys K 78 1 78 2) $(keys K 86 1 86 2) \
      --dump-frame m5+156 page1.png $(keys K 157 1 157 5) --dump-frame m5+244 page2.png \
      $(keys K 245 1 245 5) --dump-frame m5+330 after.png
    expect_rc 0
    expect_modes "1 2 5 "
    # The talk window (support/adv_ui_writer.h: kAdvTalkColour) holds its
    # line's glyphs; hana's face (support/face_model_writer.h: its skin and
    # its mouth band) fills the centre above and below the window.
    talk=28285A skin=E6BEA0 mouth=961E28 notice=600060
    inks=""
    for page in page1 page2; do
      read -r _ x0 y0 x1 y1 _ n _ ink < <(python3 "$here/png_probe.py" --ink $page.png $talk)
      inks="$inks $ink"
      [ "$n" -gt 20000 ] || fail "no talk window in $page.png: $n pixels of its colour"
      # A line of a dozen small glyphs inks some 40 pixels of this frame.
      [ "$ink" -gt 25 ] || fail "no words in the talk window of $page.png: $ink pixels of ink"
      above=$(python3 "$here/png_probe.py" --region $page.png 200 0 240 $((y0 - 2)) $skin)
      [ "$(echo "$above" | awk '{ print ($2 * 10 >= $4 * 9) }')" = 1 ] ||
        fail "no face above the window in $page.png: $above skin"
      below=$(python3 "$here/png_probe.py" --region $page.png 200 $((y1 + 2)) 240 $((360 - y1 - 2)) $mouth)
      [ "$(echo "$below" | awk '{ print $2 }')" -gt 500 ] || fail "no mouth below the window in $page.png: $below"
      side=$(python3 "$here/png_probe.py" --region $page.png 0 0 100 $((y0 - 2)) $skin)
      [ "$(echo "$side" | awk '{ print $2 }')" = 0 ] || fail "the face is not at the centre in $page.png: $side"
    done
    # The pages are the two lines: their words' ink differs.
    read -r ink1 ink2 <<<"$inks"
    [ "$ink1" != "$ink2" ] || fail "both pages show $ink1 pixels of ink: the same line twice?"
    # After the scene: no talk window, no face; the hub's notice.
    read -r _ _ _ _ _ _ n _ _ < <(python3 "$here/png_probe.py" --ink after.png $talk)
    [ "$n" = 0 ] || fail "the talk window is still up after the last page: $n pixels"
    read -r _ _ _ _ _ _ n _ _ < <(python3 "$here/png_probe.py" --ink after.png $skin)
    [ "$n" = 0 ] || fail "the face is still up after the scene: $n pixels"
    read -r _ _ _ _ _ _ n _ _ < <(python3 "$here/png_probe.py" --ink after.png $notice)
    [ "$n" -gt 5000 ] || fail "no notice of the first hub after the scene: $n pixels"
    ;;
  load-question)
    # The continue case's way to the load question (K on "FILE 01" at
    # m2+88 opens it; it stands still from m2+102, on yes): Left at m2+110
    # moves the current choice onto no, Right at m2+116 back onto yes.
    # The current choice is the taller button (support/
    # message_win_writer.h: 100 x 40 buttons at (-120, -30) and (120, -30)
    # of window C, the current 1.4 times as tall): each key changes the
    # frame on both buttons' rows, between layout x 310 and 650 and y 274
    # and 330 (3 units of margin for the filtering), and nowhere else;
    # Right gives back the first frame.
    make_data --with-slot 1
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 230 --trace-modes \
      $(keys K 54 1 54 2) $(keys K 72 1 72 2) $(keys K 78 1 78 2) $(keys K 88 1 88 2) \
      --dump-frame m2+109 yes.png $(keys Left 110 1 110 2) --dump-frame m2+114 no.png \
      $(keys Right 116 1 116 2) --dump-frame m2+120 back.png
    expect_rc 0
    expect_modes "1 2 "
    for pair in "yes no" "no back"; do
      read -r a b <<<"$pair"
      read -r _ n _ x0 y0 x1 y1 < <(python3 "$here/png_probe.py" --diff "$a.png" "$b.png")
      [ "$n" -gt 0 ] || fail "$a.png and $b.png are the same: the cursor cannot be seen"
      if [ "$x0" -lt 307 ] || [ "$y0" -lt 271 ] || [ "$x1" -gt 653 ] || [ "$y1" -gt 333 ]; then
        fail "$a.png and $b.png differ at $x0 $y0 .. $x1 $y1, outside the buttons"
      fi
      if [ "$x0" -ge 400 ] || [ "$x1" -le 560 ]; then
        fail "$a.png and $b.png differ on one button only: $x0 .. $x1"
      fi
    done
    read -r _ n _ < <(python3 "$here/png_probe.py" --diff yes.png back.png)
    [ "$n" = 0 ] || fail "back on yes, $n pixels differ from the first frame"
    ;;
  content-switch)
    # With pack 1 present, the content list's first row switches: K (start),
    # Down four times to "Top_Dlc", K, Right, L (cancel, which stores the
    # switches and writes the system file). Without the pack the same keys
    # leave the switch off. A first run closes the new pack's notice (L, at
    # the first frame the notice takes it; the handled list is written 25
    # frames later), so that the title then starts as it does without the
    # pack; with the pack it takes the start key from m2+73 (from m2+54
    # without), so both runs press it there.
    [ -n "$assettool" ] || fail "no assettool given"
    sys="$XDG_DATA_HOME/quorvale/savedata/zov_sys01.dat"
    for with in yes no; do
      rm -rf "$XDG_DATA_HOME"
      if [ $with = yes ]; then
        make_data --with-pack 1
        # shellcheck disable=SC2046
        run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames 210 --trace-modes $(keys L 75 1 75 2)
        expect_rc 0
        run "$assettool" save info "$sys" --system
        expect_out "^handled packs 1$"
      else
        make_data
      fi
      # shellcheck disable=SC2046
      run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 233 --trace-modes \
        $(keys K 73 1 73 2) $(keys Down 91 4 103 2) $(keys K 105 1 105 2) $(keys Right 112 1 112 2) $(keys L 115 1 115 2)
      expect_rc 0
      expect_modes "1 2 "
      run "$assettool" save info "$sys" --system
      expect_rc 0
      if [ $with = yes ]; then
        expect_out "^  dlc_packs  *1 0 0 0 0 0 0$"
      else
        expect_out "^  dlc_packs  *0 0 0 0 0 0 0$"
      fi
    done
    ;;
  settings-volume)
    # K (start), Down three times to "Top_Conf", K opens the settings; Left
    # held until the music volume is 0 (held long past it); L asks whether
    # to keep it, K says yes; Down twice to "Top_Exit" and K end the run
    # before its frame limit. The system file keeps the volume: the title
    # music's tone is in the first run's mix and not in a second run's on
    # the same user folder, where the start press's cue is heard. A paced
    # run does not wait for the screens' loads, so its keys keep their
    # spacing; Left takes the volume from 100 to 0 in about 225 frames and
    # is held 280. The second run reaches as far into the title as before.
    [ -n "$assettool" ] || fail "no assettool given"
    sys="$XDG_DATA_HOME/quorvale/savedata/zov_sys01.dat"
    make_data
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --skip-logo --frames 1500 --trace-modes --audio-to mix1.raw \
      $(keys K 420 1 420 2) $(keys Down 540 20 580 2) $(keys K 660 1 660 2) \
      --inject-key m2+720:Left:down --inject-key m2+1000:Left:up $(keys L 1040 1 1040 2) \
      $(keys K 1120 1 1120 2) $(keys Down 1220 20 1240 2) $(keys K 1300 1 1300 2)
    expect_rc 0
    expect_modes "1 2 "
    grep -q "quorvale: ran 1500 frames" "$work/err" && fail "the exit entry did not end the run"
    run "$assettool" save info "$sys" --system
    expect_rc 0
    expect_out "^  music_volume  *0$"
    "$find_tone" mix1.raw $title_music >tone.txt || fail "no title music before the change: $(cat tone.txt)"
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --skip-logo --frames 620 --trace-modes --audio-to mix2.raw $(keys K 420 1 420 2)
    expect_rc 0
    "$find_tone" mix2.raw $title_music >tone.txt && fail "the title music plays at volume 0: $(cat tone.txt)"
    "$find_tone" mix2.raw $start_cue >tone.txt || fail "no start cue in the second run: $(cat tone.txt)"
    ;;
  settings-resolution)
    # In the settings R twice to the video page, Left twice (row 5, 1280 x
    # 720, to row 3), L and K to keep it: the window becomes 1024 x 576 when
    # the screen closes (by 22 frames after the K), and the next run starts
    # at that size. The tab bar is first drawn at m2+86.
    make_data
    # shellcheck disable=SC2046
    run "$bin" --headless --fixed-step --skip-logo --skip-fades --frames 244 --trace-modes \
      $(keys K 54 1 54 2) $(keys Down 72 4 80 2) $(keys K 82 1 82 2) --dump-frame m2+86 before.png \
      $(keys R 87 4 91 2) --dump-frame m2+94 video.png $(keys Left 95 4 99 2) $(keys L 103 1 103 2) \
      $(keys K 115 1 115 2) --dump-frame m2+137 after.png
    expect_rc 0
    # The tab bar (support/config_writer.h): the current tab plain, in the
    # picture shown while no cheat is unlocked, the others at 40 %.
    tab_colour() {
      "$frame_colour" --at "$(awk -v t="$2" 'BEGIN { print (90 + 130 * t) / 960 }')" 0.0588 "$1" |
        awk '{ print $5 }'
    }
    for shot in "before.png 0" "video.png 2"; do
      read -r png current <<<"$shot"
      for tab in 0 1 2 6; do
        want=$tab_grey
        [ $tab = "$current" ] && want=$tab_plain
        got=$(tab_colour "$png" $tab)
        [ "$got" = $want ] || fail "tab $tab in $png is $got, not $want"
      done
    done
    [ "$(png_size before.png)" = "1280x720" ] || fail "the window before is $(png_size before.png)"
    [ "$(png_size after.png)" = "1024x576" ] || fail "the window after closing is $(png_size after.png)"
    run "$bin" --headless --fixed-step --frames 5 --dump-frame 1 first.png
    expect_rc 0
    [ "$(png_size first.png)" = "1024x576" ] || fail "the next run starts at $(png_size first.png)"
    ;;
  settings-keys)
    # In the settings R four times to the key page, Down fifteen times to
    # the decide row (the list scrolls), Right to its second slot, K, then
    # E: the page binds E there at once. L asks whether to keep the
    # change, K says yes; Down twice to "Top_Exit" and K end the run. The
    # system file holds E (18) in the second set of action 15, and the next
    # run on the same user folder opens the title's menu with E alone. The
    # exit ends the run at frame 314, short of its bound.
    [ -n "$assettool" ] || fail "no assettool given"
    sys="$XDG_DATA_HOME/quorvale/savedata/zov_sys01.dat"
    make_data
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 334 --trace-modes \
      $(keys K 54 1 54 2) $(keys Down 72 4 80 2) $(keys K 82 1 82 2) $(keys R 87 4 99 2) \
      $(keys Down 103 4 159 2) $(keys Right 163 1 163 2) $(keys K 167 1 167 2) \
      $(keys E 171 1 171 2) $(keys L 175 1 175 2) $(keys K 187 1 187 2) \
      $(keys Down 208 4 212 2) $(keys K 216 1 216 2)
    expect_rc 0
    expect_modes "1 2 "
    grep -q "quorvale: ran 334 frames" "$work/err" && fail "the exit entry did not end the run"
    run "$assettool" save info "$sys" --system
    expect_rc 0
    expect_out "^  keys\[1\]  *0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 18 0 0 0 0$"
    expect_out "^  keys\[0\]  *17 31 32 30 72 76 77 75 200 208 205 203 23 24 38 37 16 19 15 35$"
    # E, not K, at the press-start screen: the menu's entries show.
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 174 --trace-modes \
      $(keys E 54 1 54 2) --dump-frame m2+69 menu.png
    expect_rc 0
    "$frame_colour" --at 0.5 0.63 menu.png >at.txt || fail "frame_colour cannot read menu.png"
    grep -q " $entry " at.txt || fail "E did not open the menu after the restart: $(cat at.txt)"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
