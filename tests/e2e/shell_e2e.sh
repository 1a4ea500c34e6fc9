#!/usr/bin/env bash
# End-to-end runs of the program: start-up, frames and the bad-input exits.
# usage: shell_e2e.sh CASE PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA [SANITIZERS]
# SANITIZERS is what the build was made with (QV_SANITIZE), empty for none.
# Every run boots from the test data folder, named by ApplicationConfig.ini,
# unless a case names another folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$2
make_test_data=$3
sanitizers=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh" || exit 1

"$make_test_data" "$work/data" >/dev/null || fail "make_test_data failed"
printf '[database]\npath=%s/data\n' "$work" > ApplicationConfig.ini

case "$case_name" in
  frames)
    run "$bin" --headless "${small_frame[@]}" --frames 120
    expect_rc 0
    expect_err "ran 120 frames (MainThread 120, DispThread 120)"
    ;;
  resident)
    # The 512 MiB arena is only reserved: a run must not touch it. Each bound
    # is the peak measured for its build plus about a quarter (measured again
    # once the settings screen, the events, the enemies and the effect
    # shaders joined the boot).
    case "$sanitizers" in
      "") bound=180000 ;;          # measured 144000 KiB (Debug)
      *address*) bound=480000 ;;   # measured 385000 KiB (address,undefined)
      *) fail "no resident bound measured for a build with '$sanitizers'" ;;
    esac
    run "$bin" --headless --frames 120
    expect_rc 0
    kib=$(sed -n 's/.*peak resident \([0-9]*\) KiB.*/\1/p' "$work/err")
    [ -n "$kib" ] || fail "no peak resident size reported"
    [ "$kib" -lt "$bound" ] || fail "peak resident size $kib KiB is not below $bound KiB"
    ;;
  input)
    # Synthetic key events reach the button state: K is the decide button.
    run "$bin" --headless "${small_frame[@]}" --frames 6 --inject-key 2:K:down --inject-key 4:K:up --trace-input
    expect_rc 0
    expect_err "frame 2 pressed 0x400"
    expect_err "frame 3 pressed 0x0"
    # A tap shorter than a frame, down and up before the same frame's pump,
    # is a press of that frame all the same.
    run "$bin" --headless "${small_frame[@]}" --frames 6 --inject-key 2:K:down --inject-key 2:K:up --trace-input
    expect_rc 0
    expect_err "frame 2 pressed 0x400"
    expect_err "frame 3 pressed 0x0"
    # The live bindings are the settings' keys, which replace the whole
    # table once the boot has applied the settings (before the title, which
    # without the logo starts at frame 94 on the fixed step): Return and
    # Backspace, bound by the start-up table (to decide and cancel; the
    # default table has them the other way round), press no button then;
    # K, run beside them, still does.
    for k in Return Backspace; do
      run "$bin" --headless "${small_frame[@]}" --fixed-step --skip-logo --frames 110 \
        --inject-key "100:$k:down" --inject-key "101:$k:up" \
        --inject-key 103:K:down --inject-key 104:K:up --trace-input --trace-modes
      expect_rc 0
      expect_err "mode 2"
      expect_err_lines "pressed" 2
      expect_err "frame 103 pressed 0x400"
      expect_err "frame 104 pressed 0x0"
    done
    run "$bin" --headless "${small_frame[@]}" --frames 1 --inject-key 0:NoSuchKey:down
    expect_rc 1
    expect_err "inject-key needs"
    ;;
  long-data-folder)
    # Cut to its 255 characters, the path would name this folder, which
    # exists: it must be refused, not cut.
    cut=$work/$(head -c $((254 - ${#work})) /dev/zero | tr '\0' d)
    mkdir "$cut"
    printf '[database]\npath=%s/data\n' "$cut" > ApplicationConfig.ini
    run "$bin" --headless "${small_frame[@]}" --frames 1
    expect_rc 1
    expect_err "data folder path is 260 characters long; at most 250 fit"
    ;;
  data-folder-from-settings)
    # The folder the settings name is the one the boot reads.
    mv data moved
    printf '[database]\npath=%s/moved\n' "$work" > ApplicationConfig.ini
    run "$bin" --headless "${small_frame[@]}" --frames 400 --trace-modes
    expect_rc 0
    expect_err "mode 8"
    printf '[database]\npath=%s/data\n' "$work" > ApplicationConfig.ini
    run "$bin" --headless "${small_frame[@]}" --frames 120
    expect_rc 1
    expect_err "data folder '$work/data' does not exist"
    ;;
  missing-data-folder)
    printf '[database]\npath=/nonexistent/quorvale-data\n' > ApplicationConfig.ini
    run "$bin" --headless "${small_frame[@]}" --frames 1
    expect_rc 1
    expect_err "data folder '/nonexistent/quorvale-data' does not exist"
    ;;
  unreadable-settings)
    rm ApplicationConfig.ini
    mkdir ApplicationConfig.ini
    run "$bin" --headless "${small_frame[@]}" --frames 1
    expect_rc 1
    expect_err "cannot read the settings file"
    ;;
  no-window)
    SDL_VIDEODRIVER=no-such-driver run "$bin" --frames 1
    expect_rc 1
    expect_err "cannot open a window"
    ;;
  no-display)
    # Drivers that show nothing are for --headless only: without it the run
    # would go on unseen.
    for driver in offscreen dummy; do
      SDL_VIDEODRIVER=$driver run "$bin" --frames 1
      expect_rc 1
      expect_err "no display is available"
      expect_err "run with --headless"
    done
    ;;
  headless-wins)
    # --headless picks its drivers whatever the environment asks for.
    SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=no-such-driver run "$bin" --headless "${small_frame[@]}" --frames 120
    expect_rc 0
    expect_err "ran 120 frames"
    ;;
  no-sound-device)
    # --headless keeps to the dummy audio driver, whose one device cannot
    # open with more channels than SDL takes: the sound engine fails to
    # start, and the game runs silent to its last frame and quits cleanly.
    SDL_AUDIO_CHANNELS=9 run "$bin" --headless "${small_frame[@]}" --frames 120
    expect_rc 0
    expect_err "ran 120 frames"
    expect_err_lines "running without sound" 1
    expect_err_lines "is damaged" 0
    # With a device, nothing is said.
    run "$bin" --headless "${small_frame[@]}" --frames 120
    expect_rc 0
    expect_err_lines "without sound" 0
    ;;
  dump-frame)
    mkdir shots
    # A frame the run never reaches saves nothing, and says so.
    for n in 3 7; do
      run "$bin" --headless "${small_frame[@]}" --frames 3 --dump-frame "$n" shots/out.png
      expect_rc 1
      expect_err "frame $n was not reached"
      [ -z "$(ls -A shots)" ] || fail "frame $n: $(ls -A shots) written"
    done
    # A target that takes no bytes fails the run, and is left as it was.
    run "$bin" --headless "${small_frame[@]}" --frames 2 --dump-frame 1 /dev/full
    expect_rc 1
    expect_err "cannot save frame 1 to /dev/full"
    [ -c /dev/full ] || fail "/dev/full is no longer a device"
    # A saved frame replaces the old file, with nothing left beside it.
    printf 'old' > shots/out.png
    run "$bin" --headless "${small_frame[@]}" --frames 3 --dump-frame 2 shots/out.png
    expect_rc 0
    [ "$(ls -A shots)" = out.png ] || fail "shots holds: $(ls -A shots)"
    [ "$(head -c 4 shots/out.png | tail -c 3)" = PNG ] || fail "out.png is no PNG file"
    ;;
  no-device)
    # A driver that cannot give an OpenGL 3.3 core context.
    MESA_GL_VERSION_OVERRIDE=3.0 run "$bin" --headless "${small_frame[@]}" --frames 1
    expect_rc 1
    expect_err "cannot create the graphics device"
    SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so run "$bin" --headless "${small_frame[@]}" --frames 1
    expect_rc 1
    expect_err "cannot create the window"
    ;;
  bad-option)
    run "$bin" --frames many
    expect_rc 1
    expect_err "usage: quorvale"
    run "$bin" --help
    expect_rc 0
    ;;
  no-data)
    # A run without the game's data says what it looked for and how to
    # point at the data, with absolute paths, in the box and on stderr.
    # Each: HOW THE SETTINGS ARE MADE | WHAT THEY GIVE (a data folder
    # relative to fresh/ and the sentence about the settings file).
    mkdir fresh fresh/empty
    cd fresh
    while IFS='|' read -r how folder says; do
      rm -f ApplicationConfig.ini
      case "$how" in
        none) ;;
        no-key) printf '[window]\nsize=2\n' > ApplicationConfig.ini ;;
        empty-folder) printf '[database]\npath=./empty/\n' > ApplicationConfig.ini ;;
      esac
      data=$work/fresh$folder
      run "$bin" --headless "${small_frame[@]}" --frames 120
      expect_rc 1
      expect_err_lines "GameError" 1
      expect_err "GameError: the game data cannot be loaded: no file list in $data/Fnames"
      expect_err "$says"
      expect_err "^\[database\]$"
      expect_err "^path=/path/to/the/game/data$"
      grep -q "shader" "$work/err" && fail "$how: the shader package was blamed"
    done <<TABLE
none||No settings file $work/fresh/ApplicationConfig.ini was found, so the data folder is the current folder, $work/fresh\.
no-key||The settings file $work/fresh/ApplicationConfig.ini has no \[database\] path, so the data folder is the current folder, $work/fresh\.
empty-folder|/empty|The settings file $work/fresh/ApplicationConfig.ini names the data folder $work/fresh/empty (
TABLE
    ;;
  missing-shader-package)
    # The program's own package is missing (the copy has no data folder of
    # its own beside it): the message names that package, not the game's
    # data, which is whole.
    mkdir -p prog/bin
    cp "$bin" prog/bin/quorvale
    run prog/bin/quorvale --headless --frames 120
    expect_rc 1
    expect_err_lines "GameError" 1
    expect_err "GameError: the program's shader package $work/prog/data/shader/initLoad.cat is missing"
    expect_err "Build the program again"
    grep -q "game data\|ApplicationConfig" "$work/err" && fail "the game's data was blamed"
    ;;
  version-help)
    run "$bin" --version
    expect_rc 0
    grep -qx "quorvale [0-9]*\.[0-9]*\.[0-9]*" "$work/out" || fail "--version printed no name and version"
    run "$bin" --help
    expect_rc 0
    # The player's options, then the test options under their own heading.
    line() { grep -m 1 -n -- "$1" "$work/out" | cut -d: -f1 || true; }
    tests_at=$(line "^Test options:")
    [ -n "$tests_at" ] || fail "no heading for the test options"
    for option in --headless --frames --version --help; do
      at=$(line "^  $option")
      [ -n "$at" ] && [ "$at" -lt "$tests_at" ] || fail "$option is not among the player's options"
    done
    for option in --inject-key --trace-input --trace-modes --dump-frame --test-fade; do
      at=$(line "^  $option")
      [ -n "$at" ] && [ "$at" -gt "$tests_at" ] || fail "$option is not among the test options"
    done
    expect_out "from the second frame on, fade the screen out"
    expect_out "go to \$XDG_DATA_HOME/quorvale/"
    expect_out "$XDG_DATA_HOME/quorvale/"
    expect_out "go to stderr"
    # Then the controls, and the README holds the same table.
    expect_out "^Controls"
    expect_out "^  decide; in play: dash  *K  *A  *left click$"
    python3 "$(dirname "$0")/../../scripts/readme_controls.py" --check "$bin" "$(dirname "$0")/../../README.md" \
      >"$work/diff" || fail "the README's controls are not those of --help: $(cat "$work/diff")"
    ;;
  no-display-said-first)
    # Nowhere to show a window and no way to reach a Wayland compositor: the
    # program's own message is the first line, and says what was missing.
    run env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER "$bin" --frames 1
    expect_rc 1
    head -1 "$work/err" | grep -q "^quorvale: cannot open a window: no display is available" ||
      fail "the first line is not the program's"
    expect_err "DISPLAY is not set; XDG_RUNTIME_DIR is not set, so no Wayland display can be reached"
    grep -q "XDG_RUNTIME_DIR is invalid" "$work/err" && fail "the Wayland library's warning was printed"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
