#!/usr/bin/env bash
# Every mode a player reaches from the title by keys alone, end to end over
# the test data folder (make_test_data), on the fixed step from a boot that
# skips the logos and ends each screen fade in one frame: the title takes
# the start key from m2+54 on, and each further key comes at a frame the
# screen takes it. Each case checks the modes the switcher started and a
# dumped frame of the screen reached by a colour only that screen draws.
#   unlocked-tower, unlocked-versus, unlocked-hub: with make_test_data's
#     --unlocked progress (the system file with versus and the tower open,
#     slot 1 past the story's first two quests), the title's tower entry
#     reaches the tower top, its versus entry a match in play, and the story
#     entry's continue the normal hub;
#   locked: on the default data the same keys leave the tower and versus
#     entries shut;
#   story: on the default data a new game plays the first quest and the
#     second by play (an attack defeats both en01 in each) and comes to the
#     normal hub.
# usage: modes_e2e.sh CASE QUORVALE MAKE_TEST_DATA
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$2
make_test_data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh" || exit 1
[ -f "$here/png_probe.py" ] || fail "no png_probe.py beside the script"

make_data() {
  rm -rf "$work/data" "$XDG_DATA_HOME"
  "$make_test_data" "$work/data" "$@" >/dev/null || fail "make_test_data $* failed"
}
printf '[database]\npath=%s/data\n' "$work" >ApplicationConfig.ini

# keys KEY FIRST STEP LAST MODE: KEY down at mMODE+FIRST, +FIRST+STEP, ..
# +LAST, up again three frames after each.
keys() {
  local n
  for n in $(seq "$2" "$3" "$4"); do
    printf -- '--inject-key m%s+%s:%s:down --inject-key m%s+%s:%s:up ' "$5" "$n" "$1" "$5" $((n + 3)) "$1"
  done
}
expect_modes() {
  local modes
  modes=$(sed -n 's/^quorvale: frame [0-9]* mode \([0-9]*\)$/\1/p' "$work/err" | tr '\n' ' ')
  [ "$modes" = "$1" ] || fail "modes started: '$modes', expected '$1'"
}
# matches FILE RRGGBB: the pixels of the whole frame within 4 of that colour.
matches() {
  python3 "$here/png_probe.py" --region "$1" 0 0 100000 100000 "$2" 4 | awk '{ print $2 }'
}
# expect_at_least FILE RRGGBB N WHAT
expect_at_least() {
  local n
  n=$(matches "$1" "$2")
  [ "$n" -ge "$3" ] || fail "$4: $n pixels of $2 in $1, expected $3 or more"
}
# expect_none FILE RRGGBB WHAT
expect_none() {
  local n
  n=$(matches "$1" "$2")
  [ "$n" -eq 0 ] || fail "$3: $n pixels of $2 in $1"
}

# What the screens draw (support/world_ui_writer.h, support/tower_ui_writer.h):
# the normal hub's map, and the tower top's buttons of floors 1 and 10 (the
# pictures 0 and 9 of set 0).
hub_map=141450
floor1=28283C
floor10=AD8B69

# The title's keys: start (m2+54), then Down as many times as given to an
# entry and decide (m2+72 on); the save and load window opens on "FILE 01"
# (decide at m2+100) and asks whether to load it ("yes", m2+120).
title_entry() {
  keys K 54 1 54 2
  if [ "$1" -gt 0 ]; then keys Down 72 4 $((72 + 4 * ($1 - 1))) 2; fi
  keys K 80 1 80 2
  keys K 100 20 120 2
}

case "$case_name" in
  unlocked-tower)
    # The tower top opens with its tutorial over the middle of the floor
    # list; the buttons of floors 1 and 10 show beside it.
    make_data --unlocked
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 700 --trace-modes \
      $(title_entry 2) --dump-frame m4+330 top.png
    expect_rc 0
    expect_modes "1 2 4 "
    expect_at_least top.png $floor1 200 "floor 1's button on the tower top"
    expect_at_least top.png $floor10 100 "floor 10's button on the tower top"
    expect_none top.png $hub_map "the tower top shows the hub's map"
    ;;
  unlocked-versus)
    # Decide every 12 frames takes the versus menus' first choices: the
    # opening card, the difficulty, the draw, character 0 and the start;
    # the first match loads (decide ends its loading screen and intro) and
    # its play starts (stage state 1) before m3+880, whose frame shows the
    # field's green ground.
    make_data --unlocked
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 1250 --trace-modes \
      --trace-stage $(title_entry 1) $(keys K 12 12 780 3) --dump-frame m3+880 match.png
    expect_rc 0
    expect_modes "1 2 3 "
    grep -q "^quorvale: frame [0-9]* stage state 1$" "$work/err" || fail "the match never came to its play"
    read -r _ _ _ bottom _ < <(python3 "$here/png_probe.py" --green match.png)
    [ "$bottom" -ge 20000 ] || fail "the match's frame shows $bottom green pixels of the ground"
    expect_none match.png $hub_map "the match shows the hub's map"
    ;;
  unlocked-hub)
    # The story entry's continue loads slot 1, past the first two quests:
    # the story goes straight to the normal hub, its map drawn by m5+550.
    make_data --unlocked
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 860 --trace-modes \
      $(keys K 54 1 54 2) $(keys K 72 1 72 2) $(keys K 78 1 78 2) $(keys K 88 1 88 2) $(keys K 100 1 100 2) \
      --dump-frame m5+550 hub.png
    expect_rc 0
    expect_modes "1 2 5 "
    expect_at_least hub.png $hub_map 50000 "the normal hub's map"
    ;;
  locked)
    # The default data: the tower's and versus' keys of the cases above
    # leave the title as it is (the runs end past the frames the modes
    # started at with the option).
    make_data
    for entry in 1 2; do
      # shellcheck disable=SC2046
      run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 400 --trace-modes \
        $(title_entry $entry)
      expect_rc 0
      expect_modes "1 2 "
    done
    ;;
  story)
    # A new game: start, the story entry, then decide until the story
    # starts. In the story decide every 20 frames takes the opening scene's
    # two pages, confirms the notices,
    # picks character 0 and the quest on each first-visit board, ends the
    # stage's loading screen and intro, and goes through the result; the
    # attack every 20 frames (10 after each decide) defeats both en01 once play
    # begins. "q1_00" plays from about m5+450, "q1_01" from about m5+1200;
    # the keys end once the second result is over, and the normal hub shows
    # its map by m5+1800 (its tutorial over it, open as the run ends). The
    # first-visit boards of the two quests (m5+200 and m5+1000) hide the map.
    make_data
    # shellcheck disable=SC2046
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --skip-fades --frames 2100 --trace-modes \
      --trace-stage $(keys K 54 1 54 2) $(keys K 72 1 72 2) $(keys K 80 4 100 2) \
      $(keys K 20 20 1700 5) $(keys I 30 20 1700 5) \
      --dump-frame m5+200 first.png --dump-frame m5+1000 second.png --dump-frame m5+1800 hub.png
    expect_rc 0
    expect_modes "1 2 5 "
    stages=$(grep -c "^quorvale: frame [0-9]* stage main step 0$" "$work/err" || true)
    [ "$stages" -eq 2 ] || fail "$stages stages started, expected the two quests'"
    defeats=$(grep -c "^quorvale: frame [0-9]* enemy defeated " "$work/err" || true)
    [ "$defeats" -eq 4 ] || fail "en01 was defeated $defeats times, expected twice in each quest"
    clears=$(grep -c "^quorvale: frame [0-9]* stage state 10$" "$work/err" || true)
    [ "$clears" -eq 2 ] || fail "$clears stages cleared, expected both quests"
    expect_none first.png $hub_map "the first quest's board shows the map"
    expect_none second.png $hub_map "the second quest's board shows the map"
    expect_at_least hub.png $hub_map 50000 "the normal hub's map after the second quest"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
