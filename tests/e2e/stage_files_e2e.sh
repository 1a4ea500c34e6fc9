#!/usr/bin/env bash
# End-to-end runs of the test data's stage (make_test_data) with one of its
# files damaged: cut to half, zeroed, a folder or a pipe in its place.
# Without its stage or field package the stage cannot be played: the run
# started by --stage ends with 1 soon after the load, naming the file and
# why. Without its item package, its "act" effect pack, the display's
# package or its result screen's, or the lead's model-effect set the stage
# plays on, and the file is noted once on stderr; so is
# the settings screen's package, which the title and the stage load.
# usage: stage_files_e2e.sh FILE-DAMAGE PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA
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

file=${case_name%-*}
damage=${case_name##*-}
# What the messages call each file, where the test data has it, and
# whether the stage can be played without it.
case "$file" in
  stage) kind="stage package" path=data/stage/stage00.cat required=1 ;;
  field) kind="field package" path=data/field/test01.cat required=1 ;;
  item) kind="item package" path=data/item/common.cat required=0 ;;
  effect) kind="effect pack" path=data/effect/act.cat required=0 ;;
  display) kind="display package" path=data/ui/action.cat required=0 ;;
  result) kind="display package" path=data/ui/act_result.cat required=0 ;;
  settings) kind="settings package" path=data/ui/config.cat required=0 ;;
  model-effect) kind="model-effect set" path=data/effect/n00_model.cat required=0 ;;
  *) fail "unknown file" ;;
esac
[ -f "$path" ] || fail "the test data has no $path"
case "$damage" in
  cut) head -c $(($(stat -c %s "$path") / 2)) "$path" >cut && mv cut "$path" ;;
  zeroed) head -c "$(stat -c %s "$path")" /dev/zero >zeroed && mv zeroed "$path" ;;
  folder) rm "$path" && mkdir "$path" ;;
  fifo) rm "$path" && mkfifo "$path" ;;
  *) fail "unknown damage" ;;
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
said="the $kind $work/$path did not load: "
if [ "$required" = 1 ]; then
  expect_rc 1
  expect_err "quorvale: the stage cannot be played: $said"
  expect_err "quorvale: cannot play the stage of QUEST row 0: $said"
  expect_err "quorvale: stage outcome 6$"
  [ "$steps" = "0 2 " ] || fail "main steps traced: '$steps', expected '0 2'"
  ran=$(sed -n 's/^quorvale: ran \([0-9]*\) frames.*/\1/p' "$work/err")
  [ -n "$ran" ] && [ "$ran" -lt "$frames" ] || fail "the run went on to frame '$ran'"
else
  expect_rc 0
  if [ "$file" = settings ]; then
    expect_err_lines "$said.*; the settings screen closes as soon as it opens$" 1
  else
    expect_err_lines "$said.*; the stage plays without it$" 1
  fi
  expect_err_lines "did not load" 1
  [ "$steps" = "0 2 4 " ] || fail "main steps traced: '$steps', expected '0 2 4'"
  grep -q "stage outcome" "$work/err" && fail "the stage ended"
fi
echo "ok ($case_name)"
