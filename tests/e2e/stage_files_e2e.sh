#!/usr/bin/env bash
# End-to-end runs of the test data's stage (make_test_data) with one of its
# files damaged: cut to half, zeroed, a folder or a pipe in its place.
# Without its stage or field package the stage cannot be played: the run
# started by --stage ends with 1 soon after the load, naming the file and
# why. Without its item package, its "act" effect pack, the display's
# package or its result screen's, or the lead's model-effect set the stage
# plays on (the five share four runs, each file with another damage in each), and the file is noted once on stderr; so is
# the settings screen's package, which the title and the stage load.
# usage: stage_files_e2e.sh stage-DAMAGE|field-DAMAGE|optional-K PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
bin=$2
make_test_data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/e2e_lib.sh" || exit 1
. "$here/bounded_run.sh" || exit 1
enter_test_data_folder "$make_test_data"

damages=(cut zeroed folder fifo)
# What the messages call each file and where the test data has it.
kind_of() {
  case "$1" in
    stage) echo "stage package" ;;
    field) echo "field package" ;;
    item) echo "item package" ;;
    effect) echo "effect pack" ;;
    display | result) echo "display package" ;;
    settings) echo "settings package" ;;
    model-effect) echo "model-effect set" ;;
    *) fail "unknown file $1" ;;
  esac
}
path_of() {
  case "$1" in
    stage) echo data/stage/stage00.cat ;;
    field) echo data/field/test01.cat ;;
    item) echo data/item/common.cat ;;
    effect) echo data/effect/act.cat ;;
    display) echo data/ui/action.cat ;;
    result) echo data/ui/act_result.cat ;;
    settings) echo data/ui/config.cat ;;
    model-effect) echo data/effect/n00_model.cat ;;
    *) fail "unknown file $1" ;;
  esac
}
# damage FILE DAMAGE: the file cut to half, zeroed, or a folder or a pipe
# in its place.
damage() {
  local path
  path=$(path_of "$1")
  [ -f "$path" ] || fail "the test data has no $path"
  case "$2" in
    cut) head -c $(($(stat -c %s "$path") / 2)) "$path" >cut && mv cut "$path" ;;
    zeroed) head -c "$(stat -c %s "$path")" /dev/zero >zeroed && mv zeroed "$path" ;;
    folder) rm "$path" && mkdir "$path" ;;
    fifo) rm "$path" && mkfifo "$path" ;;
    *) fail "unknown damage $2" ;;
  esac
}

# The stage's own files it can go on without share their runs: in run K,
# the I-th of them takes damage (I + K) mod 4, so the four runs give every
# file every damage. The settings package runs alone: without the
# display's package the stage never sets the settings screen up, so its
# note would not come.
optional=(item effect display result model-effect)
case "$case_name" in
  stage-* | field-*)
    required=1
    damaged=("${case_name%-*}")
    damage "${case_name%-*}" "${case_name##*-}"
    ;;
  settings-*)
    required=0
    damaged=(settings)
    damage settings "${case_name##*-}"
    ;;
  optional-[0-3])
    required=0
    damaged=("${optional[@]}")
    k=${case_name##*-}
    for i in "${!optional[@]}"; do damage "${optional[$i]}" "${damages[$(((i + k) % 4))]}"; done
    ;;
  *) fail "unknown case" ;;
esac

# The stage's loading screen waits for the decide key (K): a tap every 40
# frames. The stage plays from about frame 210 when all loads.
keys=()
for f in $(seq 150 40 450); do keys+=(--inject-key "$f:K:down" --inject-key "$((f + 3)):K:up"); done
frames=330
# A run that waits on the pipe would wait for ever.
run_bounded 3000 240 "$bin" --headless "${small_frame[@]}" --skip-logo --fixed-step --trace-stage --stage 0 \
  --frames $frames "${keys[@]}"
expect_not_stopped
grep -q "Sanitizer\|runtime error" "$work/err" && fail "a sanitizer reported an error"
steps=$(sed -n 's/^quorvale: frame [0-9]* stage main step \(-\{0,1\}[0-9]*\)$/\1/p' "$work/err" | tr '\n' ' ')
# said FILE: how the notes and messages begin for the file.
said() { echo "the $(kind_of "$1") $work/$(path_of "$1") did not load: "; }
if [ "$required" = 1 ]; then
  expect_rc 1
  expect_err "quorvale: the stage cannot be played: $(said "${damaged[0]}")"
  expect_err "quorvale: cannot play the stage of QUEST row 0: $(said "${damaged[0]}")"
  expect_err "quorvale: stage outcome 6$"
  [ "$steps" = "0 2 " ] || fail "main steps traced: '$steps', expected '0 2'"
  ran=$(sed -n 's/^quorvale: ran \([0-9]*\) frames.*/\1/p' "$work/err")
  [ -n "$ran" ] && [ "$ran" -lt "$frames" ] || fail "the run went on to frame '$ran'"
else
  expect_rc 0
  for file in "${damaged[@]}"; do
    if [ "$file" = settings ]; then
      expect_err_lines "$(said "$file").*; the settings screen closes as soon as it opens$" 1
    else
      expect_err_lines "$(said "$file").*; the stage plays without it$" 1
    fi
  done
  expect_err_lines "did not load" "${#damaged[@]}"
  [ "$steps" = "0 2 4 " ] || fail "main steps traced: '$steps', expected '0 2 4'"
  grep -q "stage outcome" "$work/err" && fail "the stage ended"
fi
echo "ok ($case_name)"
