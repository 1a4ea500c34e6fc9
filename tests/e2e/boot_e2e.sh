#!/usr/bin/env bash
# End-to-end runs of the boot over the test data folder (make_test_data),
# named by ApplicationConfig.ini: the boot into the logo, the system file
# it writes and reads, the files without which it stops and those it goes
# on without, missing or damaged.
# usage: boot_e2e.sh CASE PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$2
make_test_data=$3
# Counts the message window's frame and ink pixels of a dumped frame.
png_probe="$here/png_probe.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh" || exit 1

# make_data [--without TABLE/KEY]...: a fresh test data folder in data/.
make_data() {
  rm -rf "$work/data"
  "$make_test_data" "$work/data" "$@" >/dev/null || fail "make_test_data $* failed"
}
printf '[database]\npath=%s/data\n' "$work" > ApplicationConfig.ini
sys="$XDG_DATA_HOME/quorvale/savedata/zov_sys01.dat"
# On the fixed step the boot and the logo take the same frames on any
# machine: the title starts by frame 410 with the test data, whichever
# sound bank is missing, and at frame 94 without the logo (--skip-logo),
# which only the cases about the boot reaching the title through it play.
title_frames=425
skip_logo_frames=110

# zero FILE: the file's bytes all zero, its size kept.
zero() { head -c "$(stat -c %s "$1")" /dev/zero >"$1.zero" && mv "$1.zero" "$1"; }
# patch FILE OLD NEW [SHIFT VALUE]: the first OLD in FILE becomes NEW (of
# the same length); with SHIFT and VALUE, instead the little-endian 32-bit
# word SHIFT bytes from where OLD starts becomes VALUE.
patch() {
  python3 - "$@" <<'PY' || fail "cannot patch $1"
import sys
path, old, new = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
data = bytearray(open(path, "rb").read())
at = data.find(old)
assert at >= 0 and len(old) == len(new)
if len(sys.argv) > 4:
    word = at + int(sys.argv[4])
    data[word:word + 4] = int(sys.argv[5], 0).to_bytes(4, "little")
else:
    data[at:at + len(old)] = new
open(path, "wb").write(data)
PY
}

# expect_modes "1 8 2 ": the modes the switcher started, in order.
expect_modes() {
  local modes
  modes=$(sed -n 's/^quorvale: frame [0-9]* mode \([0-9]*\)$/\1/p' "$work/err" | tr '\n' ' ')
  [ "$modes" = "$1" ] || fail "modes started: '$modes', expected '$1'"
}

# break_folder HOW: a fresh data folder, broken as HOW names.
break_folder() {
  # A folder written without an entry needs no plain one first.
  case "$1" in
    without-*)
      make_data --without "${1#without-}"
      return
      ;;
    no-banks)
      make_data --without SOUND/BGM --without SOUND/SYSTEM --without SOUND/SYS_VOICE \
        --without SOUND/SYS_VOICEen
      return
      ;;
  esac
  make_data
  case "$1" in
    no-fnames) rm -rf data/Fnames ;;
    cut-font) truncate -s 100 data/bootstrap/font.cat ;;
    garbage-fnames) head -c 300 /dev/urandom >data/Fnames/test_data.fnm ;;
    swapped-text-scenario)
      mv data/text/game.cat swap.cat
      mv data/scenario/table.cat data/text/game.cat
      mv swap.cat data/scenario/table.cat
      ;;
    text-as-scenario) cp data/text/game.cat data/scenario/table.cat ;;
    cut-main) truncate -s 100 data/bootstrap/main.cat ;;
    font-path-up) patch data/Fnames/test_data.fnm bootstrap/font.cat ../tstrap/font.cat ;;
    sparse-fnames) truncate -s 2G data/Fnames/test_data.fnm ;;
    no-voice-bank) rm data/sound/SYS_VOICE.acb ;;
    zeroed-settings) zero data/sound/global.acf ;;
    cut-settings) truncate -s 40 data/sound/global.acf ;;
    zeroed-bgm-bank) zero data/sound/BGM.acb ;;
    cut-system-bank) truncate -s 100 data/sound/SYSTEM.acb ;;
    # A row's name follows its kind and bank; the count is before the row.
    huge-flag-count) patch data/scenario/table.cat TEST_DEFAULT7 TEST_DEFAULT7 -8 0x7fffffff ;;
    zeroed-rects) zero data/menu/rect.cat ;;
    cut-rects) truncate -s 100 data/menu/rect.cat ;;
    *) fail "no way to break the folder: $1" ;;
  esac
}

stop_table='no-fnames|Fnames
cut-font|"BOOTSTRAP" / "FONT" (.*bootstrap/font.cat)
garbage-fnames|Fnames/test_data.fnm
without-TEXT/GAME|"TEXT" / "GAME"
without-SCENARIO/TABLE|"SCENARIO" / "TABLE"
without-UI/COMMON|"UI" / "COMMON"
without-BOOTSTRAP/MAIN|"BOOTSTRAP" / "MAIN"'
damaged_stop_table='swapped-text-scenario|"TEXT" / "GAME" (.*text/game.cat): the game texts cannot be read: it holds none of the 18 text tables
text-as-scenario|"SCENARIO" / "TABLE" (.*scenario/table.cat): the scenario tables cannot be read: it holds none of the scenario tables
cut-main|"BOOTSTRAP" / "MAIN" (.*main.cat): the resident package did not load: a group reaches past the end of the file
font-path-up|"BOOTSTRAP" / "FONT" (its file-name entry "../tstrap/font.cat" was refused: its path is empty, absolute or has a ".." part)
sparse-fnames|Fnames/test_data.fnm is broken: it is too large'
goes_on_table='no-voice-bank|the sound bank "SYS_VOICE" did not load
no-banks|the sound bank "BGM" is not in the file-name files
without-SOUND/SYS_VOICEen|the sound bank "SYS_VOICEen" is not in the file-name files
without-TEXT/JIMAKU|"TEXT" / "JIMAKU" (not in the file-name files): no subtitles
without-MENU/RECT|"MENU" / "RECT" (not in the file-name files): no pointer rectangles
without-SOUND/ACF|"SOUND" / "ACF" (not in the file-name files): the sound settings did not load'
damaged_goes_on_table='zeroed-settings|"SOUND" / "ACF" (.*global.acf): the sound engine refuses the settings (.*); the game plays no sound
cut-settings|"SOUND" / "ACF" (.*global.acf): the sound engine refuses the settings (.*); the game plays no sound
zeroed-bgm-bank|the sound bank "BGM" is damaged (the sound engine refuses it); its sounds will not play
cut-system-bank|the sound bank "SYSTEM" is damaged (the sound engine refuses it); its sounds will not play
huge-flag-count|the scenario table FLAG (.* bytes) cannot hold its 2147483647 rows; not used
zeroed-rects|"MENU" / "RECT" (.*menu/rect.cat): the file holds no screens; no pointer rectangles
cut-rects|"MENU" / "RECT" (.*menu/rect.cat): .*past the end of the file; no pointer rectangles'

case "$case_name" in
  boots)
    # The boot, then the logo, then the title, which waits for the player.
    make_data
    run "$bin" --headless "${small_frame[@]}" --fixed-step --frames $title_frames --trace-modes --dump-frame 100 out.png
    expect_rc 0
    expect_modes "1 8 2 "
    expect_err "frame 1 mode 1"
    [ -f "$sys" ] || fail "no system file after the boot"
    [ "$(stat -c %s "$sys")" -eq 65536 ] || fail "the system file has $(stat -c %s "$sys") bytes"
    [ "$(head -c 4 out.png | tail -c 3)" = PNG ] || fail "out.png is no PNG file"
    # Nothing but the missing button icons' kin is noted: a whole boot.
    grep -q "cannot be loaded\|did not load\|not in the file-name files" "$work/err" &&
      fail "the boot noted a missing file"
    ;;
  second-run)
    # The next run reads the system file the first wrote, and leaves it as
    # it was.
    make_data
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames $skip_logo_frames
    expect_rc 0
    cp "$sys" first.dat
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames $skip_logo_frames --trace-modes
    expect_rc 0
    expect_modes "1 2 "
    cmp -s first.dat "$sys" || fail "the second run changed the system file"
    ;;
  refused-system-file)
    # A system file the read refuses is kept aside whole with the check
    # named, and the defaults are written in its place; the run after that
    # reads them and says nothing.
    make_data
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames $skip_logo_frames
    expect_rc 0
    printf '\x65\x00\x00\x00' | dd of="$sys" bs=1 seek=32768 conv=notrunc status=none
    cp "$sys" refused.dat
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames $skip_logo_frames --trace-modes
    expect_rc 0
    expect_modes "1 2 "
    expect_err "the system file savedata/zov_sys01.dat was refused (its block version is 101, not 100); kept as savedata/zov_sys01.dat.bad"
    cmp -s refused.dat "$sys.bad" || fail "the refused file was not kept whole"
    [ "$(stat -c %s "$sys")" -eq 65536 ] || fail "no new system file"
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames $skip_logo_frames
    expect_rc 0
    grep -q "refused" "$work/err" && fail "the new file was refused"
    ;;
  stops | damaged-stops)
    # Each broken folder: WHAT TO BREAK | WHAT STDERR NAMES. The run ends
    # with 1 long before its frames are up, with one error box.
    if [ "$case_name" = stops ]; then
      table=$stop_table
    else
      table=$damaged_stop_table
    fi
    while IFS='|' read -r how names; do
      break_folder "$how"
      run "$bin" --headless "${small_frame[@]}" --frames 600
      expect_rc 1
      expect_err "the game data cannot be loaded: .*$names"
      expect_err_lines "GameError" 1
      ran=$(sed -n 's/.*ran \([0-9]*\) frames.*/\1/p' "$work/err")
      [ -n "$ran" ] && [ "$ran" -lt 600 ] || fail "$how: the run did not stop early (ran '$ran' frames)"
    done <<<"$table"
    ;;
  goes-on | damaged-goes-on)
    # Files the game can do without: noted, and the boot goes on.
    if [ "$case_name" = goes-on ]; then
      table=$goes_on_table
    else
      table=$damaged_goes_on_table
    fi
    while IFS='|' read -r how names; do
      break_folder "$how"
      run "$bin" --headless "${small_frame[@]}" --fixed-step --frames $title_frames --trace-modes
      expect_rc 0
      expect_modes "1 8 2 "
      expect_err "$names"
      grep -q GameError "$work/err" && fail "$how: an error box was shown"
    done <<<"$table"
    ;;
  unwritable-data-home)
    # Nothing can be kept under a data home that is a file: one warning,
    # the boot's first system file cannot be written either, and the game
    # goes on. A writable one gives none.
    make_data
    printf 'not a folder' > file
    for var in XDG_DATA_HOME HOME; do
      run env -u XDG_DATA_HOME "$var=$work/file" "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo \
        --frames $skip_logo_frames --trace-modes
      expect_rc 0
      expect_err_lines "quorvale: warning" 1
      expect_err "warning: saves and achievements will not be kept: .*$work/file"
      expect_err "the system file cannot be written"
      expect_modes "1 2 "
    done
    run "$bin" --headless "${small_frame[@]}" --frames 2
    expect_rc 0
    expect_err_lines "quorvale: warning" 0
    ;;
  content-pack)
    # A content pack in the data folder is announced at the title: the
    # dumped frame has the message window's frame with the notice's ink in
    # it. Decide closes it and the handled list is saved, so a second run
    # with the same user data shows no notice.
    make_data --with-pack 10
    probe() { python3 "$png_probe" "$1"; }
    # Counted from the title's start: the notice is whole from m2+74 and
    # takes K from m2+75; the handled list is written 25 frames later.
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames 210 --trace-modes \
      --dump-frame m2+74 shown.png --inject-key m2+75:K:down --inject-key m2+77:K:up
    expect_rc 0
    expect_modes "1 2 "
    read -r _ frame_px _ ink_px <<<"$(probe shown.png)"
    [ "$frame_px" -gt 1000 ] || fail "no notice window in the frame ($frame_px frame pixels)"
    [ "$ink_px" -gt 20 ] || fail "no notice text in the window ($ink_px ink pixels)"
    [ -f "$sys" ] || fail "no system file"
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames 180 --trace-modes --dump-frame m2+74 again.png
    expect_rc 0
    expect_modes "1 2 "
    read -r _ frame_px _ ink_px <<<"$(probe again.png)"
    [ "$frame_px" -eq 0 ] || fail "the second run showed the notice again ($frame_px frame pixels)"
    ;;
  bad-content-pack)
    # An ".ifo" whose counts exceed its size: skipped with a note, no
    # notice (a good pack's is whole at m2+74), and the run goes on.
    make_data --with-bad-pack
    run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames 180 --trace-modes --dump-frame m2+74 shown.png
    expect_rc 0
    expect_modes "1 2 "
    expect_err "content pack ACTIONQUORVALE0A skipped: .*ACTIONQUORVALE0A.ifo: flag records run past the end"
    read -r _ frame_px _ ink_px <<<"$(python3 "$png_probe" shown.png)"
    [ "$frame_px" -eq 0 ] || fail "a notice was shown for the bad pack"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
