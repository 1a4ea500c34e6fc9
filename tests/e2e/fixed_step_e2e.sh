#!/usr/bin/env bash
# The fixed step (--fixed-step) and input records (--record-input,
# --replay-input) over the test data's stage played as whole_stage_e2e.sh
# plays it (whole_stage_keys.sh), against that run's trace, sample frames
# and input record, kept in KEEP_FOLDER:
#   same-under-load  the play run again pinned to one processor that a busy
#                    loop of this test shares with it: its stage trace and
#                    its frames are those of the whole-stage run (on any
#                    processors, beside whatever else runs) to the byte
#   replay           the whole-stage run's record replayed twice in place
#                    of the keys: each replay gives that run's stage trace
#                    and frames
#   bad-record       damaged records are refused before the first frame
#                    with their reason and exit code 1; a record cut short
#                    plays what it has, then says once that it ended
# usage: fixed_step_e2e.sh CASE PATH_TO_QUORVALE PATH_TO_MAKE_TEST_DATA [KEEP_FOLDER]
set -euo pipefail
case_name=fixed-step.$1
bin=$2
make_test_data=$3
keep=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
burners=()
stop_burners() {
  for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null
  burners=()
}
trap 'stop_burners; rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/home"

. "$here/e2e_lib.sh" || exit 1
. "$here/whole_stage_keys.sh" || exit 1

whole_stage_folder

# The whole-stage run's play as the run "whole".
keep_whole() {
  [ -f "$keep/play.qvi" ] || fail "no play kept by the whole-stage run in '$keep'"
  cp "$keep/trace.err" "$work/whole.err"
  cp -r "$keep/frames" "$work/whole"
}

# play NAME [ARGS...]: the whole-stage play on the fixed step with the
# stage trace, the sample of its frames dumped into $work/NAME/, its stderr
# kept as $work/NAME.err; a fresh data home for each run, so that no run
# sees another's saves.
play() {
  local name=$1 f
  shift
  mkdir -p "$work/$name"
  rm -rf "$work/home"
  dumps=()
  for f in $whole_stage_sample; do dumps+=(--dump-frame "$f" "$work/$name/w$f.png"); done
  run "$@" --headless "${small_frame[@]}" "${whole_stage_options[@]}" "${dumps[@]}"
  cp "$work/err" "$work/$name.err"
  expect_rc 0
  expect_err "quorvale: stage outcome 1"
}

# The stage's own lines of a run's stderr: its trace with the frames.
trace() { grep -E '^quorvale: frame [0-9]+ ' "$work/$1.err" || true; }

# same NAME_A NAME_B: the two runs traced the same and dumped the same
# frames, byte for byte: each of the sample's.
same() {
  trace "$1" >"$work/$1.trace"
  trace "$2" >"$work/$2.trace"
  [ -s "$work/$1.trace" ] || fail "run $1 traced nothing"
  diff "$work/$1.trace" "$work/$2.trace" >"$work/trace.diff" ||
    fail "runs $1 and $2 traced differently: $(head -20 "$work/trace.diff")"
  local n=0 f
  for f in $whole_stage_sample; do
    cmp -s "$work/$1/w$f.png" "$work/$2/w$f.png" || fail "runs $1 and $2 differ in frame $f"
    n=$((n + 1))
  done
  echo "runs $1 and $2: $(wc -l <"$work/$1.trace") trace lines and $n frames the same"
}

case "$1" in
  same-under-load)
    keep_whole
    # A busy loop on processor 0, bounded in time, with the run pinned
    # beside it: every thread of the run shares half of one processor.
    taskset -c 0 timeout 900 sh -c 'while :; do :; done' &
    burners+=($!)
    whole_stage_keys
    play loaded taskset -c 0 "$bin" "${keys[@]}"
    stop_burners
    same whole loaded
    ;;
  replay)
    keep_whole
    play first "$bin" --replay-input "$keep/play.qvi"
    play second "$bin" --replay-input "$keep/play.qvi"
    same first second
    same whole first
    ;;
  bad-record)
    # header: "QVINPUT" 0x1A, version, flags; a change: frame, key count,
    # keys, pad flags, buttons, triggers, sticks; the end: 0xFFFFFFFF and
    # the frame count.
    python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
head = b"QVINPUT\x1a" + struct.pack("<HH", 1, 0)
def change(frame, keys=()):
    return struct.pack("<IB", frame, len(keys)) + bytes(keys) + struct.pack("<BHBB4h", 0, 0, 0, 0, 0, 0, 0, 0)
end = struct.pack("<II", 0xFFFFFFFF, 100)
files = {
    "version.qvi": b"QVINPUT\x1a" + struct.pack("<HH", 9, 0) + end,
    "order.qvi": head + change(20) + change(10) + end,
    "truncated.qvi": head + change(0) + change(10)[:6],
    "other.qvi": b"not a record at all",
    # Whole changes with no end: a recording that was cut off.
    # The decide key (K) held in frames 3 and 4.
    "cut.qvi": head + change(0) + change(3, (0x25,)) + change(5),
}
for name, data in files.items():
    open("%s/%s" % (work, name), "wb").write(data)
PY
    for bad in "version.qvi:input record version 9, this program reads version 1" "order.qvi:frames out of order at byte 30: frame 10 after frame 20" \
      "truncated.qvi:a change cut short at byte 30" "other.qvi:not an input record" \
      "missing.qvi:cannot open it: No such file"; do
      file=${bad%%:*}
      run "$bin" --headless "${small_frame[@]}" --fixed-step --frames 30 --replay-input "$work/$file"
      expect_rc 1
      expect_err "cannot replay the input record $work/$file: ${bad#*:}"
      # Refused before the engine started: no frame ran.
      grep -q "ran .* frames" "$work/err" && fail "$file: frames ran before the refusal"
    done
    run "$bin" --headless "${small_frame[@]}" --fixed-step --frames 30 --trace-input --replay-input "$work/cut.qvi"
    expect_rc 0
    expect_err_lines "the input record $work/cut.qvi ends at frame 6 (the file is cut short); no key or button is held from there on" 1
    expect_err "ran 30 frames"
    # The record's key reached the game before its end.
    expect_err "quorvale: frame [34] pressed 0x[1-9a-f]"
    ;;
  *)
    echo "unknown case $1"
    exit 2
    ;;
esac
echo "ok ($case_name)"
