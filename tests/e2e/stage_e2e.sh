#!/usr/bin/env bash
# End-to-end runs of an action stage on the test data folder
# (make_test_data), started by the program's --stage test option once the
# title is up: the stage loads behind the loading screen and runs, its main
# steps traced; a mission the scenario tables do not hold, and a bad
# option, end the run with 1.
# usage: stage_e2e.sh CASE PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA
set -u
case_name=$1
bin=$2
make_test_data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$(dirname "$0")/e2e_lib.sh"

"$make_test_data" "$work/data" >/dev/null || fail "make_test_data failed"
printf '[database]\npath=%s/data\n' "$work" > ApplicationConfig.ini

# main_steps: the main steps the trace printed, in order.
main_steps() {
  sed -n 's/^quorvale: frame [0-9]* stage main step \(-\{0,1\}[0-9]*\)$/\1/p' "$work/err" | tr '\n' ' '
}

case "$case_name" in
  plays)
    # Enough frames for the logo, the title and the stage's load; the run
    # ends by its frame count while the stage plays, or by the stage's end.
    # The loading screen of a stage waits for the decide key (K) once the
    # stage has loaded: a tap every 40 frames, as a player would press it.
    keys=()
    for f in $(seq 150 40 1450); do keys+=(--inject-key "$f:K:down" --inject-key "$((f + 3)):K:up"); done
    run "$bin" --headless --trace-modes --trace-stage --stage 0 --frames 1500 "${keys[@]}"
    expect_rc 0
    expect_err "quorvale: frame [0-9]* mode 2"
    steps=$(main_steps)
    case "$steps" in
      "0 2 4 "*) ;;
      *) fail "main steps traced: '$steps', expected them to start with '0 2 4'" ;;
    esac
    # The stage comes after the title has started.
    title_line=$(grep -n "mode 2$" "$work/err" | head -1 | cut -d: -f1)
    step_line=$(grep -n "stage main step" "$work/err" | head -1 | cut -d: -f1)
    [ "$step_line" -gt "$title_line" ] || fail "the stage started before the title"
    ;;
  no-such-row)
    run "$bin" --headless --stage 4000 --frames 1500
    expect_rc 1
    expect_err "cannot start the stage of QUEST row 4000: the scenario tables hold no such row"
    grep -q "stage main step" "$work/err" && fail "a stage ran"
    ;;
  bad-option)
    run "$bin" --headless --stage first
    expect_rc 1
    expect_err "--stage needs a mission number of 0 or more, not 'first'"
    expect_err "usage: quorvale"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
