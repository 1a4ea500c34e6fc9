#!/usr/bin/env bash
# End-to-end runs of the program: start-up, frames and the bad-input exits.
# usage: shell_e2e.sh CASE PATH_TO_QUORVALE [SANITIZERS]
# SANITIZERS is what the build was made with (QV_SANITIZE), empty for none.
set -u
case_name=$1
bin=$2
sanitizers=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$(dirname "$0")/e2e_lib.sh"

case "$case_name" in
  frames)
    run "$bin" --headless --frames 120
    expect_rc 0
    expect_err "ran 120 frames (MainThread 120, DispThread 120)"
    ;;
  modes)
    # The root starts the boot on its second frame; the boot hands over to
    # the logo, the logo to the title, which waits for the player.
    run "$bin" --headless --frames 120 --trace-modes
    expect_rc 0
    modes=$(sed -n 's/^quorvale: frame [0-9]* mode \([0-9]*\)$/\1/p' "$work/err" | tr '\n' ' ')
    [ "$modes" = "1 8 2 " ] || fail "modes started: '$modes', expected '1 8 2 '"
    expect_err "frame 1 mode 1"
    ;;
  system-file)
    # The first run writes the system file; the next reads it and leaves
    # it as it was.
    run "$bin" --headless --frames 60
    expect_rc 0
    sys="$XDG_DATA_HOME/quorvale/savedata/zov_sys01.dat"
    [ -f "$sys" ] || fail "no system file after the first run"
    [ "$(stat -c %s "$sys")" -eq 65536 ] || fail "the system file has $(stat -c %s "$sys") bytes"
    cp "$sys" first.dat
    run "$bin" --headless --frames 60
    expect_rc 0
    cmp -s first.dat "$sys" || fail "the second run changed the system file"
    ;;
  resident)
    # The 512 MiB arena is only reserved: a run must not touch it. Each bound
    # is the peak measured for its build plus about a quarter.
    case "$sanitizers" in
      "") bound=180000 ;;          # measured 144000 KiB (Debug)
      *address*) bound=372000 ;;   # measured 297000 KiB (address,undefined)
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
    run "$bin" --headless --frames 6 --inject-key 2:K:down --inject-key 4:K:up --trace-input
    expect_rc 0
    expect_err "frame 2 pressed 0x400"
    expect_err "frame 3 pressed 0x0"
    # The live bindings are the settings' keys, which replace the whole
    # table once the boot has applied the settings (by frame 20): Return
    # and Backspace, bound by the start-up table (to decide and cancel; the
    # default table has them the other way round), press no button then;
    # K, run beside them, still does.
    for k in Return Backspace; do
      run "$bin" --headless --frames 28 --inject-key "20:$k:down" --inject-key "21:$k:up" \
        --inject-key 23:K:down --inject-key 24:K:up --trace-input
      expect_rc 0
      expect_err_lines "pressed" 2
      expect_err "frame 23 pressed 0x400"
      expect_err "frame 24 pressed 0x0"
    done
    run "$bin" --headless --frames 1 --inject-key 0:NoSuchKey:down
    expect_rc 1
    expect_err "inject-key needs"
    ;;
  long-data-folder)
    # Cut to its 255 characters, the path would name this folder, which
    # exists: it must be refused, not cut.
    cut=$work/$(head -c $((254 - ${#work})) /dev/zero | tr '\0' d)
    mkdir "$cut"
    printf '[database]\npath=%s/data\n' "$cut" > ApplicationConfig.ini
    run "$bin" --headless --frames 1
    expect_rc 1
    expect_err "data folder path is 260 characters long; at most 250 fit"
    ;;
  unwritable-data-home)
    # Nothing can be kept under a data home that is a file: one warning and
    # the run goes on. A writable one gives none.
    printf 'not a folder' > file
    for var in XDG_DATA_HOME HOME; do
      run env -u XDG_DATA_HOME "$var=$work/file" "$bin" --headless --frames 30
      expect_rc 0
      expect_err_lines "quorvale: warning" 1
      expect_err "warning: saves and achievements will not be kept: .*$work/file"
      # The boot's first system file cannot be written either: noted, and
      # the game goes on.
      expect_err "the system file cannot be written"
      expect_err "ran 30 frames"
    done
    run "$bin" --headless --frames 2
    expect_rc 0
    expect_err_lines "quorvale: warning" 0
    ;;
  data-folder-from-settings)
    mkdir data
    printf '[database]\npath=%s/data\n' "$work" > ApplicationConfig.ini
    run "$bin" --headless --frames 2
    expect_rc 0
    ;;
  missing-data-folder)
    printf '[database]\npath=/nonexistent/quorvale-data\n' > ApplicationConfig.ini
    run "$bin" --headless --frames 1
    expect_rc 1
    expect_err "data folder '/nonexistent/quorvale-data' does not exist"
    ;;
  unreadable-settings)
    mkdir ApplicationConfig.ini
    run "$bin" --headless --frames 1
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
    SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=no-such-driver run "$bin" --headless --frames 120
    expect_rc 0
    expect_err "ran 120 frames"
    ;;
  dump-frame)
    mkdir shots
    # A frame the run never reaches saves nothing, and says so.
    for n in 3 7; do
      run "$bin" --headless --frames 3 --dump-frame "$n" shots/out.png
      expect_rc 1
      expect_err "frame $n was not reached"
      [ -z "$(ls -A shots)" ] || fail "frame $n: $(ls -A shots) written"
    done
    # A target that takes no bytes fails the run, and is left as it was.
    run "$bin" --headless --frames 2 --dump-frame 1 /dev/full
    expect_rc 1
    expect_err "cannot save frame 1 to /dev/full"
    [ -c /dev/full ] || fail "/dev/full is no longer a device"
    # A saved frame replaces the old file, with nothing left beside it.
    printf 'old' > shots/out.png
    run "$bin" --headless --frames 3 --dump-frame 2 shots/out.png
    expect_rc 0
    [ "$(ls -A shots)" = out.png ] || fail "shots holds: $(ls -A shots)"
    [ "$(head -c 4 shots/out.png | tail -c 3)" = PNG ] || fail "out.png is no PNG file"
    ;;
  no-device)
    # A driver that cannot give an OpenGL 3.3 core context.
    MESA_GL_VERSION_OVERRIDE=3.0 run "$bin" --headless --frames 1
    expect_rc 1
    expect_err "cannot create the graphics device"
    SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so run "$bin" --headless --frames 1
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
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
