#!/usr/bin/env bash
# End-to-end runs of assettool's save info on save files made by
# make_save_file_corpus.
# usage: save_info_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_SAVE_FILE_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=save-info
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
saves=$work/files

. "$here/e2e_lib.sh" || exit 1

expect_no_out() { ! grep -q -- "$1" "$work/out" || fail "stdout has '$1'"; }
expect_no_err() { [ ! -s "$work/err" ] || fail "stderr is not empty"; }

# Good files, their kind taken from the game's names.
run "$tool" save info "$saves/zov_sys01.dat"
expect_rc 0
expect_no_err
expect_out "^title: Quorvale$"
expect_out "^detail: System data$"
expect_out "^stored length 32768, flag 1$"
expect_out "^kind: system block, by its name$"
expect_out "^version 100$"
expect_out "^  music_volume  *100$"
expect_out "^  resolution_row  *5$"
expect_out "^  keys\[0\]  *17 31 32 30 72 "
expect_out "^  pad_sources\[1\]  *24 24 "
expect_out "^handled packs 0$"
expect_no_out "padding"
run "$tool" save info "$saves/zov_story01.dat"
expect_rc 0
expect_no_err
expect_out "^detail: Chapter 3 第3章$"
expect_out "^saved 2024-05-17 21:04:09$"
expect_out "^kind: slot's game block, by its name$"
expect_out "^play time 1:02:03$"
expect_out "^character 0: level 12 exp 3400, second form level 5 exp 800, best floor 17$"
expect_out "^character 2: level 30 exp 99000, second form level 21 exp 45000, best floor 50$"
expect_out "^character 9: level 0 exp 0, second form level 0 exp 0, best floor 0$"
expect_out "^pending rewards 2$"

# Another name: the header only, and a detail that is not cp932 as escapes.
run "$tool" save info "$saves/notes.dat"
expect_rc 0
expect_out '^detail: bad \\xFF\\xFE cp932$'
expect_out "^kind: unknown"
expect_no_out "^version"
run "$tool" save info "$saves/stored_20000.dat"
expect_rc 0
expect_out "^stored length 20000, flag 1$"
expect_out "^kind: unknown"

# The container's checks, then the block's.
run "$tool" save info "$saves/short.dat"
expect_rc 1
expect_err "1000 bytes, shorter than the 32768-byte header block"
run "$tool" save info "$saves/length_mismatch.dat"
expect_rc 1
expect_err "its length 65536 is not the header block (32768 bytes) and the stored length 40000"
run "$tool" save info "$saves/stored_20000.dat" --slot
expect_rc 1
expect_out "^kind: slot's game block, by the switch$"
expect_err "the stored length 20000 is not one whole block (32768 bytes)"
run "$tool" save info --system "$saves/version_101.dat"
expect_rc 1
expect_err "the block's version is 101, not 100"
expect_no_out "^settings:"

# Fields the game's block check puts back in range, each by name.
run "$tool" save info "$saves/medals_5000.dat" --slot
expect_rc 1
expect_out "^pending rewards 500$"
expect_err "fails the game's block check: 2 fields out of range"
expect_err "^  medal_counters\[2\]: 5000 -> 999$"
expect_err "^  pending_count: 500 -> 100$"
run "$tool" save info "$saves/key_300.dat" --system
expect_rc 1
expect_out "^  keys\[0\]  *17 31 32 300 72 "
expect_err "1 field out of range"
expect_err "^  keys\[0\]\[3\]: 300 -> 0$"
expect_err_lines " -> " 1
run "$tool" save info "$saves/floor_70_time_nan.dat" --slot
expect_rc 1
expect_out "^play time not a time (nan)$"
expect_err "^  characters\[4\].best_floor: 70 -> 50$"
expect_err "^  play_time: nan -> 0$"
expect_err_lines " -> " 2

run "$tool" save info "$work/missing.dat"
expect_rc 1
expect_err "no such file"
run "$tool" save info "$saves"
expect_rc 1
expect_err "not a file"

run "$tool" save info --help
expect_rc 0
expect_out "usage: assettool save info FILE \[--system | --slot\]"
run "$tool" --help
expect_rc 0
expect_out "^  save info FILE \[--system | --slot\]$"
for args in "" "--slot" "--system --slot $saves/zov_sys01.dat" "$saves/zov_sys01.dat $saves/zov_sys01.dat" \
  "$saves/zov_sys01.dat --all"; do
  # shellcheck disable=SC2086 # each case is split into its words
  run "$tool" save info $args
  expect_rc 1
  expect_err "usage: assettool save info FILE"
done
run "$tool" save list
expect_rc 1
expect_err "unknown save command 'list'"
echo "PASS ($case_name)"
