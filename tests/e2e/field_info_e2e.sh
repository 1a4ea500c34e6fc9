#!/usr/bin/env bash
# End-to-end runs of assettool field info on the packages
# make_field_packages writes: the test data's field, entries the field
# does not build, and a touch chunk and a ground grid the game refuses.
# usage: field_info_e2e.sh CASE PATH_TO_ASSETTOOL PATH_TO_MAKE_FIELD_PACKAGES
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=$1
tool=$2
maker=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
files=$work/files

. "$here/e2e_lib.sh" || exit 1

case "$case_name" in
  good)
    run "$tool" field info "$files/test01.cat"
    expect_rc 0
    expect_out "^2 model entries$"
    expect_out "^model 0 \"test_N\": group 1, chunk base \"test\"$"
    expect_out "^  \"test_W\": [0-9]* bytes, 8 x 8 cells, 8 polygons$"
    expect_out "^  \"test_G\": [0-9]* bytes, 8 x 8 cells, 2 polygons$"
    expect_out "^  \"test_I\": [0-9]* bytes, 1 layers$"
    expect_out "^    layer 0: 16 x 16 cells from (-2000, -2000)$"
    expect_out "^model 1 \"sky_B\": group 0, chunk base \"sky\"$"
    run "$tool" field info --help
    expect_rc 0
    expect_out "usage: assettool field info FILE"
    ;;
  skipped)
    run "$tool" field info "$files/skipped.cat"
    expect_rc 0
    expect_out "^model 0: no name: not built$"
    expect_out "^model 1 \"x*_N\": a name of 32 characters or more: not built$"
    expect_out "^model 2 \"rock_A_01\": group 2, chunk base \"rock\"$"
    expect_out "^  \"rock_G\": [0-9]* bytes, 2 x 2 cells, 1 polygons$"
    expect_out "^model 3 \"hill_N_B\": group 0, chunk base \"hill\"$"
    ;;
  refused)
    run "$tool" field info "$files/bad_chunk.cat"
    expect_rc 1
    expect_out "^  \"cave_G\": [0-9]* bytes, 2 x 2 cells, 1 polygons$"
    expect_out "^  \"cave_W\": [0-9]* bytes, refused"
    run "$tool" field info "$files/bad_grid.cat"
    expect_rc 1
    expect_out "^  \"cave_I\": [0-9]* bytes, refused"
    run "$tool" field info "$files/missing.cat"
    expect_rc 1
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
