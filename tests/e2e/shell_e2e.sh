#!/usr/bin/env bash
# End-to-end runs of the program: start-up, frames and the bad-input exits.
# usage: shell_e2e.sh CASE PATH_TO_QUORVALE
set -u
case_name=$1
bin=$2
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
  resident)
    # The 512 MiB arena is only reserved: start-up must not touch it.
    run "$bin" --headless --frames 1
    expect_rc 0
    kib=$(sed -n 's/.*peak resident \([0-9]*\) KiB.*/\1/p' "$work/err")
    [ -n "$kib" ] || fail "no peak resident size reported"
    [ "$kib" -lt 450000 ] || fail "peak resident size $kib KiB is not small"
    ;;
  input)
    # Synthetic key events reach the button state: K is the decide button.
    run "$bin" --headless --frames 6 --inject-key 2:K:down --inject-key 4:K:up --trace-input
    expect_rc 0
    expect_err "frame 2 pressed 0x400"
    expect_err "frame 3 pressed 0x0"
    run "$bin" --headless --frames 1 --inject-key 0:NoSuchKey:down
    expect_rc 1
    expect_err "inject-key needs"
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
