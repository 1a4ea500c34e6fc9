#!/usr/bin/env bash
# End-to-end runs of assettool's chara load, and of chara info on "BREAK",
# on the complete character's label files and the crafted packages made by
# make_chara_package_corpus.
# usage: chara_load_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_CHARA_PACKAGE_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=chara-load
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" --labels "$work/labels" || { echo "FAIL: cannot make the label files"; exit 1; }
"$maker" "$work/crafted" || { echo "FAIL: cannot make the crafted packages"; exit 1; }
labels=$work/labels
crafted=$work/crafted

. "$here/e2e_lib.sh" || exit 1

# The whole character: every part against its budget, the records, the
# three break stages of two textures.
run "$tool" chara load MODEL="$labels/MODEL.cat" COS="$labels/COS.cat" MOTION_0="$labels/MOTION_0.cat" \
    WEAPON_0="$labels/WEAPON_0.cat"
expect_rc 0
[ ! -s "$work/err" ] || fail "stderr is not empty"
expect_out "^work area: [0-9]* of 470016 bytes$"
expect_out "^  part  0 hair        1 variants:  37888 bytes, budget 37888 per variant$"
expect_out "^  part  2 body        2 variants: *[0-9]* bytes, budget 65536 per variant$"
expect_out "^  part  5 weapon      1 variants:  29696 bytes, budget 29696 per variant$"
expect_out "^  part  8 accessory   1 variants:  29696 bytes, budget 29696 per variant$"
expect_out "^records: ANIME read, ATTACK read, AI read, CHARA_PARAM read, CHARA_SCALE read, DEMO_PARAM read, FACIAL read$"
expect_out "^accessories: 1 character, 1 costume; weapons: 1$"
expect_out "^break stages: 3$"
expect_out "^  stage 2: 2 textures$"

# The model label alone: no records, the body from "MODEL", no break stages.
run "$tool" chara load MODEL="$labels/MODEL.cat"
expect_rc 0
expect_out "^records: ANIME absent, ATTACK absent, AI absent,"
expect_out "^break stages: 0$"

# More hair variants than the area holds: refused before the buffer's end.
run "$tool" chara load MODEL="$crafted/sixteen_hair_variants"
expect_rc 1
expect_out "^work area: [0-9]* of 470016 bytes$"
expect_err "the character does not load: a part's budget does not fit the work buffer"

# A record that does not read fails the load.
run "$tool" chara load MODEL="$crafted/cut_ANIME" MOTION_0="$crafted/cut_ANIME"
expect_rc 1
expect_err "the character does not load: a motion record does not read"

# Bad arguments.
run "$tool" chara load "$labels/MODEL.cat"
expect_rc 1
expect_err "names no label"
run "$tool" chara load MODEL="$work/missing.cat"
expect_rc 1
# A label given twice, even with the same file.
for second in MODEL="$labels/MODEL.cat" MODEL="$labels/COS.cat"; do
  run "$tool" chara load MODEL="$labels/MODEL.cat" COS="$labels/COS.cat" "$second"
  expect_rc 1
  expect_err "gives the label MODEL a second time"
  [ ! -s "$work/out" ] || fail "$second: something was loaded"
done
run "$tool" chara load
expect_rc 1
expect_err "usage: assettool chara load LABEL=FILE..."

# "BREAK" in chara info: the stages as written; a table the loader refuses
# is named with the reason.
run "$tool" chara info "$labels/COS.cat"
expect_rc 0
expect_out "^  \"BREAK\" 0: 64 bytes$"
expect_out "^    stages: 3, effect texture 3$"
expect_out "^    stage 1: 2 meshes: 0 1, 2 textures: 1 2$"
run "$tool" chara info "$crafted/break_one_stage"
expect_rc 0
expect_out "^    not used: fewer than 2 stages$"
for refused in "break_nine_stages more than 3 stages" \
               "break_mesh_count_255 more than 7 meshes in a stage" \
               "break_mesh_number_200 a mesh number of 32 or more" \
               "break_cut_stages the stages do not fit the entry"; do
  set -- $refused
  file=$1
  shift
  run "$tool" chara info "$crafted/$file"
  expect_rc 1
  expect_err "\"BREAK\" 0: $*"
done
echo "PASS ($case_name)"
