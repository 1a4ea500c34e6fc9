#!/usr/bin/env bash
# End-to-end runs of assettool's face clip on clip files made by
# make_face_corpus.
# usage: face_clip_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_FACE_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=face-clip
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
clips=$work/files/face_clip

. "$here/e2e_lib.sh" || exit 1

run "$tool" face clip "$clips/good_v5.clip"
expect_rc 0
expect_out "^magic BMAM (little-endian)$"
expect_out "^version 5$"
expect_out "^frame rate 30$"
expect_out "^tracks 40, layers 8, parameters 2, keyframes 10$"
expect_out "^loop 2..5$"
expect_out "^idle settings: stored$"
expect_out "^host values 0 0, format values 0.5 0.5$"
expect_out "^key 3: offset 0.03 0, scale 1.3, variants 0 0 0 0 0 0 0 0 0 0$"
run "$tool" face clip "$clips/good_v3_swapped.clip"
expect_rc 0
expect_out "^magic MAMB (byte-swapped)$"
expect_out "^tracks 39, layers 8, parameters 2, keyframes 10$"
run "$tool" face clip "$clips/good_v1.clip"
expect_rc 0
expect_out "^tracks 82, layers 32, parameters 35, keyframes 10$"
expect_out "^loop 0..8$"
expect_out "^idle settings: defaults$"
run "$tool" face clip "$clips/no_layers_no_params.clip"
expect_rc 0
expect_out "^idle settings: none$"
run "$tool" face clip "$clips/loop_past_keys.clip"
expect_rc 0
expect_out "^loop 0..8$"
run "$tool" face clip "$clips/odd_values.clip"
expect_rc 0
expect_out "^key 5: offset 0.05 0, scale 1.5, variants -1 99 20 21 0 1 2 3 4 5$"
for bad in keys_zero params_132_consistent tracks_one_more rate_nan tracks_cut version_6; do
  run "$tool" face clip "$clips/$bad.clip"
  expect_rc 1
  expect_err "is not a face clip the game reads: error 2 (bad file)"
done
run "$tool" face clip "$work/missing.clip"
expect_rc 1
expect_err "no such file"
run "$tool" face clip --help
expect_rc 0
expect_out "usage: assettool face clip FILE"
run "$tool" face clip
expect_rc 1
expect_err "usage: assettool face clip FILE"
run "$tool" face info --help
expect_rc 0
expect_out "usage: assettool face info FILE"
echo "PASS ($case_name)"
