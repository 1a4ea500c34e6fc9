#!/usr/bin/env bash
# End-to-end runs of assettool's motion info on files made by
# make_motion_corpus.
# usage: motion_info_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_MOTION_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=motion-info
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/motions" "$work/cameras" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }

. "$here/e2e_lib.sh" || exit 1

run "$tool" motion info "$work/files/walk.rmo"
expect_rc 0
expect_out "walk.rmo: motion, compact keys, 1 takes, 27 channels$"
expect_out "^take 0: 12 frames, 3 tracks, first channel 0$"
expect_out "track 1   0x22222222  keys  0 0 0  0 0 3  2 0 0$"
expect_out "built: samples 3 translation, 4 rotation, 2 scale; 16-bit row starts$"
run "$tool" motion info "$work/motions/good_wide_rows.rmo"
expect_rc 0
expect_out "take 0: 30000 frames"
expect_out "32-bit row starts$"
run "$tool" motion info "$work/files/dolly.rcm"
expect_rc 0
expect_out "dolly.rcm: camera motion, float keys, 1 takes, 27 channels$"
expect_out "track 2   lens        keys  0 0 1"
expect_out "film 35.9918 mm, focal length 36 mm, fov 0.9271 rad$"
for f in files/bad_take.rmo motions/key_index_past_keys.rmo motions/negative_tracks.rmo \
         motions/already_built.rmo motions/empty.rmo; do
  run "$tool" motion info "$work/$f"
  expect_rc 1
  expect_err "is not a valid motion file: "
done
run "$tool" motion info "$work/cameras/lens_past_end.rcm"
expect_rc 1
expect_err "not a valid camera motion file: the lens block leaves the file"
run "$tool" motion info "$work/missing.rmo"
expect_rc 1
expect_err "no such file"
run "$tool" motion info --help
expect_rc 0
expect_out "usage: assettool motion info FILE"
run "$tool" motion
expect_rc 1
expect_err "usage: assettool"
run "$tool" motion info
expect_rc 1
expect_err "usage: assettool motion info FILE"
echo "PASS"
