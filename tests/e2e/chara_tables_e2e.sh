#!/usr/bin/env bash
# End-to-end runs of assettool's chara tables on BOOTSTRAP packages made by
# make_chara_corpus.
# usage: chara_tables_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_CHARA_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=chara-tables
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
packages=$work/files

. "$here/e2e_lib.sh" || exit 1

hash() { "$tool" hash "$1" | cut -d' ' -f1; }
n00=$(hash n00)
g00=$(hash g00)

# Every table installed as the boot installs it, one row per line.
run "$tool" chara tables "$packages/good.cat"
expect_rc 0
[ ! -s "$work/err" ] || fail "stderr is not empty"
expect_out "^costumes (EQUIP_PARAM 0): 2$"
expect_out "^  costume   0: key $(hash cos_n00_00), owner $n00, file $(hash n00_00), durability 100$"
expect_out "^  costume   1: key $(hash cos_n00_01), owner $n00, file $(hash n00_01), durability 0$"
expect_out "^weapons (EQUIP_PARAM 1): 1$"
expect_out "^  weapon   0: key $(hash wep_n00_00), owner $n00, file $(hash w_n00_00), bonuses 1 -2 30 4 5$"
expect_out "^hair styles (EQUIP_PARAM 2): 1$"
expect_out "^  hair style   0: key $(hash hair_n00_00), owner $n00, file $(hash n00_hair00)$"
expect_out "^accessories (EQUIP_PARAM 3): 3$"
expect_out "^  accessory   0: key $(hash acce000), bonuses 100 0 0 0 -5, effect type 0$"
expect_out "^  accessory   2: key $(hash acce002), bonuses 0 0 0 0 0, effect type 23$"
expect_out "^level tables (CHARA_PARAM 0): 2$"
expect_out "^  character  0: id $n00, radius 70, move speed 42.5, push shares 200 50$"
expect_out "^    skill 3: unlock level 20, value 13$"
expect_out "^    level 2: experience 300, stats 1100 110 120 130 140, resistance 25$"
expect_out "^  character  1: id $g00, radius 90, move speed 42.5, push shares 200 50$"
[ "$(grep -c '^    level ' "$work/out")" = 3 ] || fail "not three level rows"

# A missing level entry is no fault: the boot installs nothing for it.
run "$tool" chara tables "$packages/no_CHARA_PARAM.cat"
expect_rc 0
expect_out "^level tables (CHARA_PARAM 0): missing$"
expect_out "^weapons (EQUIP_PARAM 1): 1$"

# An entry the installers refuse: that table refused, the others shown.
for broken in "costumes_601 costumes EQUIP_PARAM 0" "weapon_row_cut weapons EQUIP_PARAM 1" \
              "hair_count_wraps hair.styles EQUIP_PARAM 2" "accessory_rows_far accessories EQUIP_PARAM 3" \
              "accessory_head_short accessories EQUIP_PARAM 3" "level_21_characters level.tables CHARA_PARAM 0" \
              "level_block_past_end level.tables CHARA_PARAM 0" "level_head_past_end level.tables CHARA_PARAM 0" \
              "level_rows_past_end level.tables CHARA_PARAM 0"; do
  read -r file title entry index <<<"$broken"
  run "$tool" chara tables "$packages/$file.cat"
  expect_rc 1
  expect_out "^$title ($entry $index): [0-9]* bytes, refused$"
  expect_err "^chara tables: .* entry refused: "
  expect_err "^assettool: the game refuses part of '.*': $entry $index$"
  [ "$(grep -c ': [0-9]*$' "$work/out")" = 4 ] || fail "the other four tables are not shown"
done

run "$tool" chara tables "$packages/no_tables.cat"
expect_rc 1
expect_err "has no EQUIP_PARAM or CHARA_PARAM entry$"
run "$tool" chara tables "$packages/not_a_cat.cat"
expect_rc 1
expect_err "is not a valid cat file"
run "$tool" chara tables "$work/missing.cat"
expect_rc 1
expect_err "no such file"

run "$tool" chara tables --help
expect_rc 0
expect_out "usage: assettool chara tables FILE"
run "$tool" --help
expect_rc 0
expect_out "^  chara tables FILE "
for args in "" "$packages/good.cat $packages/good.cat"; do
  # shellcheck disable=SC2086 # each case is split into its words
  run "$tool" chara tables $args
  expect_rc 1
  expect_err "usage: assettool chara tables FILE"
done
run "$tool" chara list
expect_rc 1
expect_err "unknown chara command 'list'"
echo "PASS ($case_name)"
