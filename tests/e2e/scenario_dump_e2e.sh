#!/usr/bin/env bash
# End-to-end runs of assettool's scenario dump on packages made by
# make_scenario_corpus.
# usage: scenario_dump_e2e.sh PATH_TO_ASSETTOOL PATH_TO_MAKE_SCENARIO_CORPUS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case_name=scenario-dump
tool=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/files" || { echo "FAIL: cannot make the fixtures"; exit 1; }
packages=$work/files

. "$here/e2e_lib.sh" || exit 1

expect_no_out() { ! grep -q -- "$1" "$work/out" || fail "stdout has '$1'"; }
# n CHAR COUNT: the character COUNT times.
n() { printf "%${2}s" "" | tr ' ' "$1"; }

# Every table, its rows as the game installs them: the flag load's slots,
# the used condition pairs only, texts in UTF-8 or as escapes.
run "$tool" scenario dump "$packages/good.cat"
expect_rc 0
[ ! -s "$work/err" ] || fail "stderr is not empty"
expect_out "^FLAG: 19 rows, 764 bytes$"
expect_out "^      3 two-bit  bank 3, slot 0, keep 0, default 0  k1_b3$"
expect_out " int32    bank 2, slot 0, keep 1, default -7  Counter$"
expect_out " two-bit  bank 1, slot 0, keep 0, default 1  adv002$"
expect_out " bit      bank 1, slot 4, keep 0, default 0  Op_q1_01$"
expect_out "^EVENT: 3 rows, 712 bytes$"
expect_out "^      1 adv001: timing 6, group 2, priority -3, once 0, counted 1$"
expect_out "^        condition 1: adv000 ON$"
expect_out "^        condition 3: City_Id >=3$"
expect_out "^        condition 5: Counter !=-7$"
expect_out "^      2 adv002: timing 319, group 0, priority 32767, once 1, counted 0$"
expect_no_out "condition 2: q1_00"
expect_out "^QUEST: 2 rows, 1172 bytes$"
expect_out "^      0 q1_00: dungeon 1, kind 1, rule 4, goal type 3, board value 2, board number 12, marks 0x00000005 0x80000000$"
expect_out "^        board text: Clear the gate 第3章$"
expect_out '^        detail: Two guards\\nand a key$'
expect_out '^        note: bad \\xFF\\xFE$'
expect_out "^        goals 2: 3 x 0x1234ABCD, 1 x 0xFFFFFFFF$"
expect_out "^        goal indices: 4 0 7$"
expect_out "^        labels 1: 0xCAFEF00D$"
expect_out "^        board text 2:$"
expect_out "^        goals 0: none$"
expect_out "^QUEST_EV: 2 rows, 468 bytes$"
expect_out "^      0 q1_00: category 1, counted 1$"
expect_out "^        condition 5: adv001 >0$"
expect_out "^      1 q1_01: category 3, counted 0$"

# Names and texts that fill their fields end there, each its own.
run "$tool" scenario dump "$packages/full_fields.cat"
expect_rc 0
expect_out "default 0  $(n F 20)$"
expect_out "^      0 $(n E 24): timing 1,"
expect_out "^        condition 1: $(n C 20) >=$(n 9 18)$"
expect_out "^        condition 4: after $(n q 20)$"
expect_out "^      0 $(n Q 20): dungeon 0,"
expect_out "^        board text: $(n B 40)$"
expect_out "^        board text 2: $(n b 28)$"
expect_out "^        detail: $(n D 68)$"
expect_out "^        long text: $(n L 200)$"
expect_out "^        note: $(n N 64)$"
expect_out "^      0 $(n V 24): category 2, counted 1$"
expect_out "^        condition 5: $(n c 20) $(n '<' 20)$"
expect_out "^      1 after: category 1, counted 0$"

# A flag the game never uses is shown so, and is no fault of the table.
run "$tool" scenario dump "$packages/flag_kind_9.cat"
expect_rc 0
expect_out "^      0 kind 9   bank 0, slot -1, keep 0, default 0  bad_kind  (never read or written)$"
expect_out "^      1 bit      bank 0, slot 0, keep 0, default 0  good$"

# A count past its entry: that table refused, the others still shown.
for table in "FLAG 764 20" "EVENT 712 4" "QUEST 1172 3" "QUEST_EV 468 3"; do
  read -r name bytes rows <<<"$table"
  run "$tool" scenario dump "$packages/${name}_count_past_end.cat"
  expect_rc 1
  expect_out "^$name: $bytes bytes, refused by the game$"
  expect_err "^assettool: the $name table ($bytes bytes) cannot hold its $rows rows$"
  expect_err_lines "^assettool: " 1
  for other in FLAG EVENT QUEST QUEST_EV; do
    [ "$other" = "$name" ] || expect_out "^$other: [0-9]* rows, "
  done
done
run "$tool" scenario dump "$packages/EVENT_2_bytes.cat"
expect_rc 1
expect_out "^EVENT: 2 bytes, refused by the game$"
expect_err "^assettool: the EVENT table (2 bytes) cannot hold its row count$"

run "$tool" scenario dump "$packages/no_QUEST_EV.cat"
expect_rc 1
expect_out "^QUEST: 2 rows, 1172 bytes$"
expect_out "^QUEST_EV: missing$"
expect_err "has no QUEST_EV entry$"

# Files that are no packed file at all.
run "$tool" scenario dump "$packages/empty.cat"
expect_rc 1
expect_err "is not a valid cat file: the file is shorter than"
expect_no_out "."
run "$tool" scenario dump "$packages/not_a_cat.cat"
expect_rc 1
expect_err "is not a valid cat file"
run "$tool" scenario dump "$work/missing.cat"
expect_rc 1
expect_err "no such file"
run "$tool" scenario dump "$packages"
expect_rc 1
expect_err "not a file"

run "$tool" scenario dump --help
expect_rc 0
expect_out "usage: assettool scenario dump FILE"
run "$tool" --help
expect_rc 0
expect_out "^  scenario dump FILE "
for args in "" "$packages/good.cat $packages/good.cat"; do
  # shellcheck disable=SC2086 # each case is split into its words
  run "$tool" scenario dump $args
  expect_rc 1
  expect_err "usage: assettool scenario dump FILE"
done
run "$tool" scenario list
expect_rc 1
expect_err "unknown scenario command 'list'"
echo "PASS ($case_name)"
